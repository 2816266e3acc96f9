#include "ruk/api/http/content.hpp"

#include <array>

#include <fmt/format.h>

#include "ruk/api/http/json_text.hpp"
#include "ruk/api/http/view_writer.hpp"

namespace ruk::api {

std::vector<std::pair<std::string, std::string>> content_range_headers(std::uint64_t total_size,
                                                                       const std::optional<ByteRange>& range) {
  std::vector<std::pair<std::string, std::string>> headers{{"accept-ranges", "bytes"}};
  if (range) {
    headers.emplace_back("content-length", std::to_string(range->last - range->first + 1));
    headers.emplace_back("content-range", fmt::format("bytes {}-{}/{}", range->first, range->last, total_size));
  } else {
    headers.emplace_back("content-length", std::to_string(total_size));
  }
  return headers;
}

Result<ShareDownloadQuery, ApiError> read_share_download_query(Request& request) {
  static constexpr std::array<std::string_view, 2> kFields{"disposition", "file_id"};
  static constexpr std::array<std::string_view, 2> kDispositions{"attachment", "inline"};
  auto reader = QueryReader::from_request(request, kFields);
  auto disposition = reader.optional_enum("disposition", kDispositions);
  if (!disposition) return fail(std::move(disposition).error());
  auto file_id = reader.optional_string("file_id");
  if (!file_id) return fail(std::move(file_id).error());
  ShareDownloadQuery query;
  if (*disposition) query.disposition = **disposition == "inline" ? Disposition::kInline : Disposition::kAttachment;
  query.file_id = std::move(*file_id);
  return query;
}

namespace {

boost::json::value shared_file_json(const SharedFile& f) {
  return ViewWriter()
      .field("id", f.id)
      .field("name", f.name)
      .field("size_bytes", f.size_bytes)
      .field("content_type", f.content_type)
      .field("version", f.version)
      .field("updated_at", f.updated_at)
      .field("available", f.available)
      .field("scan_status", f.scan_status)
      .finish();
}

boost::json::value shared_app_json(const SharedApp& a) {
  return ViewWriter().field("app_id", a.app_id).field("name", a.name).field("role", a.role).finish();
}

}  // namespace

boost::json::value shared_item_json(const SharedItem& item) {
  // A locked link shows only what it is, who it is for and whose it is.
  const bool shown = !item.locked;
  ViewWriter view;
  view.field("kind", item.kind)
      .field("audience", item.audience)
      .field("access", item.access)
      .field("expires_at", item.expires_at)
      .field("locked", item.locked)
      .field("organisation_name", item.organisation_name)
      .field("name", shown ? item.name : std::nullopt)
      .field("file", shown && item.file ? shared_file_json(*item.file) : boost::json::value(nullptr))
      .field("folder", shown && item.folder ? *item.folder : boost::json::value(nullptr))
      .field("app", shown && item.app ? shared_app_json(*item.app) : boost::json::value(nullptr));
  if (shown) view.field_if_present("grant", item.grant);
  return view.finish();
}

Response shared_item_response(const SharedItem& item) {
  return Response::json(200, compact_json(sorted_json(shared_item_json(item))));
}

Response content_error_response(const ApiError& error) {
  Response response = error_body_response(error);
  for (auto& [name, value] : error_extra_headers(error)) response.headers.set(name, std::move(value));
  return response;
}

}  // namespace ruk::api
