#include "ruk/api/http/files/file_routes.hpp"

#include <array>
#include <algorithm>
#include <charconv>
#include <map>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/files/file_errors.hpp"
#include "ruk/api/http/files/file_views.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/rejections.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/files/checks/check_config.hpp"
#include "ruk/core/files/content.hpp"
#include "ruk/core/files/entry_changes.hpp"
#include "ruk/core/files/entry_search.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/folders.hpp"
#include "ruk/core/files/listings.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/files/trash_actions.hpp"
#include "ruk/core/files/uploads.hpp"
#include "ruk/core/files/versions.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::api::files {
namespace {

namespace core = ruk::files;
using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::media_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

struct CreateFolder {
  std::optional<std::string> parent_id;
  std::string name;
  static Result<CreateFolder, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateFolder, parent_id, name);
RUK_REQUEST_BODY_CODEC(CreateFolder);

struct CheckFileBody {
  std::optional<std::string> file_id;
  std::optional<std::string> version_id;
  std::optional<std::string> content;
  std::optional<std::string> kind;
  std::optional<std::string> path;
  static Result<CheckFileBody, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CheckFileBody, file_id, version_id, content, kind, path);
RUK_REQUEST_BODY_CODEC(CheckFileBody);

struct UpdateEntry {
  std::optional<std::string> name;
  std::optional<std::string> parent_id;
  static Result<UpdateEntry, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateEntry, name, parent_id);
RUK_REQUEST_BODY_CODEC(UpdateEntry);

constexpr std::string_view kTrash = "/v1/organisations/{organisation_id}/spaces/{space_id}/trash";
constexpr std::string_view kTrashEntry = "/v1/organisations/{organisation_id}/spaces/{space_id}/trash/{entry_id}";
constexpr std::string_view kTrashRestore =
    "/v1/organisations/{organisation_id}/spaces/{space_id}/trash/{entry_id}/restore";
constexpr std::string_view kRestoreVersion =
    "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/versions/{version}/restore";
constexpr std::string_view kEntrySearch = "/v1/organisations/{organisation_id}/spaces/{space_id}/entries/search";
constexpr std::string_view kEntries = "/v1/organisations/{organisation_id}/spaces/{space_id}/entries";
constexpr std::string_view kFiles = "/v1/organisations/{organisation_id}/spaces/{space_id}/files";
constexpr std::string_view kFolders = "/v1/organisations/{organisation_id}/spaces/{space_id}/folders";
constexpr std::string_view kFolder = "/v1/organisations/{organisation_id}/spaces/{space_id}/folders/{folder_id}";
constexpr std::string_view kFile = "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}";
constexpr std::string_view kVersions =
    "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/versions";
constexpr std::string_view kFileChecks = "/v1/organisations/{organisation_id}/spaces/{space_id}/file-checks";
constexpr std::string_view kContent = "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/content";

bool visible_ascii(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

core::Caller file_caller(const Principal& principal) {
  return core::Caller{principal.user, principal.organisation, principal.is_service_identity()};
}

std::string path_value(const Request& request, std::string_view name) {
  return std::string(request.path_param(name).value_or(""));
}

Response json_response(std::uint16_t status, const boost::json::object& view) {
  return Response::json(status, json::write(view));
}

const core::FileService& service_of(const AppState& state) { return *state.core.file_service; }

Result<Response, ApiError> list_entries(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 5> kFields{"parent_id", "sort", "order", "cursor", "limit"};
  static constexpr std::array<std::string_view, 3> kSorts{"name", "updated_at", "size"};
  static constexpr std::array<std::string_view, 2> kOrders{"asc", "desc"};
  const auto reader = QueryReader::from_request(request, kFields);
  core::EntryListQuery query;
  query.parent_id = RUK_TRY(reader.optional_string("parent_id"));
  if (auto sort = RUK_TRY(reader.optional_enum("sort", kSorts))) {
    query.sort = *sort == "name" ? core::EntrySort::kName
                 : *sort == "size" ? core::EntrySort::kSize
                                   : core::EntrySort::kUpdatedAt;
  }
  if (auto order = RUK_TRY(reader.optional_enum("order", kOrders))) {
    query.order = *order == "desc" ? core::SortOrder::kDesc : core::SortOrder::kAsc;
  }
  query.cursor = RUK_TRY(reader.optional_string("cursor"));
  query.limit = RUK_TRY(reader.optional_u32("limit"));
  auto listed = core::list_entries(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                   path_value(request, "space_id"), query);
  if (!listed) return fail(api_error_of(listed.error()));
  return json_response(200, entry_list_to_value(*listed));
}

Result<Response, ApiError> search_entries(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 3> kFields{"q", "cursor", "limit"};
  const auto reader = QueryReader::from_request(request, kFields);
  auto q = RUK_TRY(reader.optional_string("q"));
  if (!q) return fail(api_error_from_query_rejection("Failed to deserialize query string: missing field `q`"));
  auto cursor = RUK_TRY(reader.optional_string("cursor"));
  if (cursor && cursor->empty()) cursor.reset();
  const auto limit = RUK_TRY(reader.optional_u32("limit"));
  const PageParams page = RUK_TRY(parse_page_params(cursor, limit));
  std::optional<core::EntryPosition> after;
  if (page.cursor) {
    after = core::parse_entry_position(*page.cursor);
    if (!after) return fail(new_api_error(422, "validation_failed", "invalid cursor"));
  }
  auto found = core::search_entries(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                    path_value(request, "space_id"), *q, after, page.limit);
  if (!found) return fail(api_error_of(found.error()));
  boost::json::array items;
  for (const auto& hit : found->items) {
    boost::json::object o = entry_to_value(hit.entry);
    boost::json::array path;
    for (const auto& segment : hit.path) path.emplace_back(boost::json::object{{"id", segment.id}, {"name", segment.name}});
    o.emplace("path", std::move(path));
    items.emplace_back(std::move(o));
  }
  boost::json::object results;
  results.emplace("items", std::move(items));
  if (found->next) results.emplace("next_cursor", encode_page_cursor(core::write_entry_position(*found->next)));
  return json_response(200, results);
}

Result<Response, ApiError> upload_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 3> kFields{"parent_id", "name", "on_conflict"};
  static constexpr std::array<std::string_view, 3> kConflicts{"fail", "new_version", "rename"};
  const auto reader = QueryReader::from_request(request, kFields);
  core::NewFile upload;
  upload.parent_id = RUK_TRY(reader.optional_string("parent_id"));
  auto name = RUK_TRY(reader.optional_string("name"));
  if (!name) return fail(api_error_from_query_rejection("Failed to deserialize query string: missing field `name`"));
  upload.name = std::move(*name);
  if (auto conflict = RUK_TRY(reader.optional_enum("on_conflict", kConflicts))) {
    upload.on_conflict = core::on_conflict_from_text(*conflict);
  }
  if (auto type = request.headers.get("Content-Type"); type && visible_ascii(*type)) {
    upload.declared_type = std::string(*type);
  }
  upload.content_length = usable_content_length(request.headers.get("Content-Length"));
  auto body = byte_stream_of(std::move(request.body));
  auto written = core::write_space_file(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                        path_value(request, "space_id"), upload, *body);
  if (!written) return fail(api_error_of(written.error()));
  // A new file starts at version 1; a taken name answered with a new version is an update.
  const bool created = written->current_version == 1;
  Response response = json_response(created ? 201 : 200, file_to_value(*written));
  response.headers.set("ETag", revision_etag(written->revision));
  return response;
}

Result<Response, ApiError> get_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  auto resolved = core::resolve_readable_file(service_of(state), file_caller(principal),
                                              path_value(request, "organisation_id"), path_value(request, "space_id"),
                                              path_value(request, "file_id"));
  if (!resolved) return fail(api_error_of(resolved.error()));
  Response response = json_response(200, file_to_value(resolved->view));
  response.headers.set("ETag", revision_etag(resolved->view.revision));
  return response;
}

// Folders of the space's own storage; the Local organisation mounts no drives.
Result<Response, ApiError> get_folder(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const auto& service = service_of(state);
  const std::string organisation_id = path_value(request, "organisation_id");
  const std::string folder_id = path_value(request, "folder_id");
  auto access = service.spaces->access_space(file_caller(principal), organisation_id, path_value(request, "space_id"),
                                             core::ContentAccess::kRead);
  if (!access) return fail(api_error_of(access.error()));
  if (auto reachable = core::ensure_reachable_or_not_found(service, *access, folder_id, "folder"); !reachable) {
    return fail(api_error_of(reachable.error()));
  }
  auto chain = core::require_folder(service, organisation_id, access->space.id, folder_id);
  if (!chain) return fail(api_error_of(chain.error()));
  if (chain->empty()) return fail(api_error_of(core::FileError::not_found("folder")));
  const core::Folder view = core::space_folder_view(chain->back(), access->space.name, *chain, access->rights);
  Response response = json_response(200, folder_to_value(view));
  response.headers.set("ETag", revision_etag(view.revision));
  return response;
}

Result<Response, ApiError> create_folder(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const CreateFolder body = RUK_TRY(json_body<CreateFolder>(request));
  auto created = core::create_folder(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                     path_value(request, "space_id"), body.parent_id, body.name);
  if (!created) return fail(api_error_of(created.error()));
  return json_response(201, folder_to_value(*created));
}

ApiError invalid_cursor() { return new_api_error(422, "validation_failed", "invalid cursor"); }

// `If-Match` counts only when it is tab and visible ASCII.
std::optional<std::string> usable_if_match(const Request& request) {
  auto header = request.headers.get("If-Match");
  if (!header || !visible_ascii(*header)) return std::nullopt;
  return std::string(*header);
}

Result<Response, ApiError> update_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const UpdateEntry body = RUK_TRY(json_body<UpdateEntry>(request));
  auto updated = core::update_file(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                   path_value(request, "space_id"), path_value(request, "file_id"),
                                   core::EntryUpdate{body.name, body.parent_id}, usable_if_match(request));
  if (!updated) return fail(api_error_of(updated.error()));
  Response response = json_response(200, file_to_value(*updated));
  response.headers.set("ETag", revision_etag(updated->revision));
  return response;
}

Result<Response, ApiError> trash_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  auto trashed = core::trash_file_via_graph(service_of(state), file_caller(principal),
                                            path_value(request, "organisation_id"), path_value(request, "space_id"),
                                            path_value(request, "file_id"), usable_if_match(request));
  if (!trashed) return fail(api_error_of(trashed.error()));
  return json_response(200, trash_item_to_value(*trashed));
}

Result<Response, ApiError> update_folder(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const UpdateEntry body = RUK_TRY(json_body<UpdateEntry>(request));
  auto updated = core::update_folder(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                     path_value(request, "space_id"), path_value(request, "folder_id"),
                                     core::EntryUpdate{body.name, body.parent_id}, usable_if_match(request));
  if (!updated) return fail(api_error_of(updated.error()));
  Response response = json_response(200, folder_to_value(*updated));
  response.headers.set("ETag", revision_etag(updated->revision));
  return response;
}

Result<Response, ApiError> trash_folder(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  auto trashed = core::trash_folder(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                    path_value(request, "space_id"), path_value(request, "folder_id"),
                                    usable_if_match(request));
  if (!trashed) return fail(api_error_of(trashed.error()));
  return json_response(200, trash_item_to_value(*trashed));
}

// The exact position of a trash page's last item: nanoseconds since the epoch, "|", the id.
std::string trash_position_key(const store::TrashPosition& position) {
  return std::to_string(position.trashed_at.unix_nanos()) + "|" + position.id;
}

std::optional<store::TrashPosition> trash_position_of_key(std::string_view key) {
  const auto bar = key.find('|');
  if (bar == std::string_view::npos || bar == 0) return std::nullopt;
  std::string_view number = key.substr(0, bar);
  if (number.starts_with('+')) number.remove_prefix(1);
  std::int64_t nanos = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), nanos);
  if (number.empty() || ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return store::TrashPosition{Instant::from_unix_nanos(nanos), std::string(key.substr(bar + 1))};
}

Result<Response, ApiError> list_trash(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 2> kFields{"cursor", "limit"};
  const auto reader = QueryReader::from_request(request, kFields);
  auto cursor = RUK_TRY(reader.optional_string("cursor"));
  if (cursor && cursor->empty()) cursor.reset();
  const auto limit = RUK_TRY(reader.optional_u32("limit"));
  const PageParams page = RUK_TRY(parse_page_params(cursor, limit));
  std::optional<store::TrashPosition> after;
  if (page.cursor) {
    after = trash_position_of_key(*page.cursor);
    if (!after) return fail(invalid_cursor());
  }
  auto listed = core::list_trash_page(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                      path_value(request, "space_id"), after, page.limit);
  if (!listed) return fail(api_error_of(listed.error()));
  boost::json::array items;
  for (const auto& item : listed->items) items.emplace_back(trash_item_to_value(item));
  boost::json::object list;
  list.emplace("items", std::move(items));
  if (listed->next) list.emplace("next_cursor", encode_page_cursor(trash_position_key(*listed->next)));
  return json_response(200, list);
}

Result<Response, ApiError> queue_purge(const AppState& state, Request& request,
                                       const std::optional<std::string>& entry_id) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  auto queued = core::purge_from_trash(service_of(state), file_caller(principal), path_value(request, "organisation_id"),
                                       path_value(request, "space_id"), entry_id);
  if (!queued) return fail(api_error_of(queued.error()));
  return json_response(202, boost::json::object{{"id", queued->job_id}, {"job_type", queued->kind}, {"status", "queued"}});
}

Result<Response, ApiError> empty_trash(const AppState& state, Request& request) {
  return queue_purge(state, request, std::nullopt);
}

Result<Response, ApiError> delete_from_trash(const AppState& state, Request& request) {
  return queue_purge(state, request, path_value(request, "entry_id"));
}

Result<Response, ApiError> restore_from_trash(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  auto restored = core::restore_from_trash(service_of(state), file_caller(principal),
                                           path_value(request, "organisation_id"), path_value(request, "space_id"),
                                           path_value(request, "entry_id"));
  if (!restored) return fail(api_error_of(restored.error()));
  boost::json::object view = entry_to_value(restored->entry);
  view.emplace("restored_to_parent_id", restored->restored_to_parent_id);
  view.emplace("renamed", restored->renamed);
  return json_response(200, view);
}

Result<Response, ApiError> upload_file_version(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  std::optional<std::string> if_match;
  if (auto header = request.headers.get("If-Match")) if_match = std::string(*header);
  std::optional<std::string> declared_type;
  if (auto type = request.headers.get("Content-Type"); type && visible_ascii(*type)) declared_type = std::string(*type);
  const auto length = usable_content_length(request.headers.get("Content-Length"));
  auto body = byte_stream_of(std::move(request.body));
  auto written = core::write_file_content(service_of(state), file_caller(principal),
                                          path_value(request, "organisation_id"), path_value(request, "space_id"),
                                          path_value(request, "file_id"), if_match, length, declared_type, *body);
  if (!written) return fail(api_error_of(written.error()));
  return json_response(200, file_to_value(*written));
}


// A version number as a cursor key: an optional sign, then digits, within 32 bits.
std::optional<std::int32_t> version_of_key(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty() || key == "-") return std::nullopt;
  std::int32_t number = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
  if (ec != std::errc{} || end != key.data() + key.size()) return std::nullopt;
  return number;
}

Result<Response, ApiError> restore_file_version(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string raw = path_value(request, "version");
  const auto version = version_of_key(raw);
  if (!version) return plain_text_rejection(400, "Invalid URL: Cannot parse `version` with value `" + raw + "` to a `i32`");
  std::optional<std::string> if_match;
  if (auto header = request.headers.get("If-Match")) if_match = std::string(*header);
  auto restored = core::restore_file_version(service_of(state), file_caller(principal),
                                             path_value(request, "organisation_id"), path_value(request, "space_id"),
                                             path_value(request, "file_id"), *version, if_match);
  if (!restored) {
    ApiError error = api_error_of(restored.error());
    // A failed copy of the stored bytes is this route's internal error, its body kept.
    if (error.status == 503 && error.code == "storage_unavailable") error.status = 500;
    return fail(std::move(error));
  }
  return json_response(200, file_to_value(*restored));
}

Result<Response, ApiError> list_file_versions(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 2> kFields{"cursor", "limit"};
  const auto reader = QueryReader::from_request(request, kFields);
  const auto cursor = RUK_TRY(reader.optional_string("cursor"));
  const auto limit = RUK_TRY(reader.optional_u32("limit"));

  const auto& service = service_of(state);
  const std::string organisation_id = path_value(request, "organisation_id");
  const std::string file_id = path_value(request, "file_id");
  // Drive files are not found: the Local organisation mounts no drives.
  auto resolved = core::resolve_readable_file(service, file_caller(principal), organisation_id,
                                              path_value(request, "space_id"), file_id);
  if (!resolved) return fail(api_error_of(resolved.error()));
  if (!resolved->record) return fail(new_api_error(404, "not_found", "file not found"));

  const PageParams page = RUK_TRY(parse_page_params(cursor, limit));
  std::optional<std::int32_t> before;
  if (page.cursor) {
    before = version_of_key(*page.cursor);
    if (!before) return fail(invalid_cursor());
  }
  auto versions = service.files().list_file_versions(organisation_id, file_id, before, std::uint64_t{page.limit} + 1);
  if (!versions) return fail(api_error_of(core::FileError::from_store(std::move(versions.error()))));
  std::optional<std::string> next_key;
  if (versions->size() > page.limit) {
    versions->resize(page.limit);
    next_key = std::to_string(versions->back().version);
  }

  std::map<std::string, std::string> names;
  boost::json::array items;
  for (const auto& v : *versions) {
    if (v.author_kind == store::AuthorKind::kUser && !names.contains(v.author_id)) {
      auto user = service.stores.user_store->get_user(organisation_id, v.author_id);
      if (!user) return fail(api_error_of(core::FileError::from_store(std::move(user.error()))));
      names.emplace(v.author_id, *user ? (*user)->display_name : std::string());
    }
    boost::json::object o;
    o.emplace("id", v.id);
    o.emplace("version", v.version);
    o.emplace("size_bytes", static_cast<std::uint64_t>(std::max<std::int64_t>(v.size_bytes, 0)));
    o.emplace("sha256", v.sha256);
    o.emplace("content_type", v.content_type);
    o.emplace("source", store::to_text(v.source));
    if (v.source_app) o.emplace("source_app", *v.source_app);
    if (v.restored_from) o.emplace("restored_from", *v.restored_from);
    boost::json::object author;
    author.emplace("id", v.author_id);
    author.emplace("kind", store::to_text(v.author_kind));
    const auto name = names.find(v.author_id);
    author.emplace("display_name", v.author_kind == store::AuthorKind::kUser && name != names.end() ? name->second : "");
    o.emplace("author", std::move(author));
    o.emplace("scan_status", store::to_text(v.scan_status));
    // The scanner's detail is shown to the version's author; the role of space admin is not
    // known to this guard, so admins see it only on their own versions.
    if (v.scan_detail && v.author_id == principal.user.id) o.emplace("scan_detail", *v.scan_detail);
    if (v.dimensions) {
      boost::json::object d;
      d.emplace("width", v.dimensions->width);
      d.emplace("height", v.dimensions->height);
      o.emplace("dimensions", std::move(d));
    }
    o.emplace("created_at", format_rfc3339(v.created_at));
    items.emplace_back(std::move(o));
  }
  boost::json::object list;
  list.emplace("items", std::move(items));
  if (next_key) list.emplace("next_cursor", encode_page_cursor(*next_key));
  return json_response(200, list);
}

boost::json::object help_value(const core::HelpReference& reference) {
  boost::json::object o;
  o.emplace("page", reference.page);
  if (reference.section) o.emplace("section", *reference.section);
  return o;
}

boost::json::object file_check_value(const core::FileCheck& check) {
  boost::json::object o;
  o.emplace("kind", core::file_kind_word(check.kind));
  o.emplace("valid", check.valid);
  boost::json::array problems;
  for (const auto& p : check.problems) {
    boost::json::object problem;
    if (p.line) problem.emplace("line", *p.line);
    if (p.column) problem.emplace("column", *p.column);
    problem.emplace("path", p.path);
    problem.emplace("severity", p.severity == core::Severity::kError ? "error" : "warning");
    problem.emplace("code", p.code);
    problem.emplace("message", p.message);
    if (p.hint) problem.emplace("hint", *p.hint);
    if (p.reference) problem.emplace("reference", help_value(*p.reference));
    problems.emplace_back(std::move(problem));
  }
  o.emplace("problems", std::move(problems));
  if (check.file_id) o.emplace("file_id", *check.file_id);
  if (check.version_id) o.emplace("version_id", *check.version_id);
  o.emplace("reference", help_value(check.reference));
  if (!check.path_changes.empty()) {
    boost::json::array changes;
    for (const auto& change : check.path_changes) changes.emplace_back(boost::json::string_view(change));
    o.emplace("path_changes", std::move(changes));
  }
  return o;
}

Result<Response, ApiError> check_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  const CheckFileBody body = RUK_TRY(json_body<CheckFileBody>(request));
  core::CheckFile asked{body.file_id, body.version_id, body.content, body.path, std::nullopt};
  if (body.kind) {
    asked.kind = core::file_kind_from_word(*body.kind);
    if (!asked.kind) {
      return fail(new_api_error(422, "invalid_body",
                                std::string(kJsonBodyTypeLeadIn) + "kind: unknown variant `" + *body.kind + "`"));
    }
  }
  const core::ConfigChecks checks{state.core.file_service, core::no_config_readers()};
  auto checked = core::check_config_file(checks, file_caller(principal), path_value(request, "organisation_id"),
                                         path_value(request, "space_id"), asked);
  if (!checked) return fail(api_error_of(checked.error()));
  return json_response(200, file_check_value(*checked));
}

bool shown_inline(std::string_view content_type) {
  std::string essence(trimmed(content_type.substr(0, content_type.find(';'))));
  for (auto& c : essence) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::array<std::string_view, 8> kInline{"image/png", "image/jpeg", "image/gif",  "image/webp",
                                                            "image/avif", "image/bmp",  "text/plain", "application/pdf"};
  for (const auto type : kInline) {
    if (essence == type) return true;
  }
  return essence.starts_with("audio/") || essence.starts_with("video/");
}

// The safety headers every answer with content (or its 304) carries.
void add_safety_headers(Response& response) {
  response.headers.set("X-Content-Type-Options", "nosniff");
  response.headers.set("Content-Security-Policy", "sandbox; default-src 'none'");
  response.headers.set("Cache-Control", "private, no-store");
}

bool none_match(std::optional<std::string_view> header, std::string_view etag) {
  if (!header || !visible_ascii(*header)) return false;
  std::string_view rest = *header;
  while (true) {
    const auto comma = rest.find(',');
    std::string_view element = trimmed(rest.substr(0, comma));
    if (element.starts_with("W/")) element.remove_prefix(2);
    if (element == "*" || element == etag) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

// A body stream over the blob's chunks.
class BlobBody final : public BodyStream {
 public:
  explicit BlobBody(std::unique_ptr<blob::ByteStream> stream) : stream_(std::move(stream)) {}
  Result<std::optional<std::string>, std::string> next() override { return stream_->next(); }

 private:
  std::unique_ptr<blob::ByteStream> stream_;
};

Result<Response, ApiError> download_file(const AppState& state, Request& request) {
  const Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 3> kFields{"version", "disposition", "format"};
  static constexpr std::array<std::string_view, 2> kDispositions{"attachment", "inline"};
  const auto reader = QueryReader::from_request(request, kFields);
  std::optional<std::int32_t> version;
  if (auto text = RUK_TRY(reader.optional_string("version"))) {
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (ec != std::errc{} || end != text->data() + text->size()) {
      return fail(api_error_from_query_rejection("Failed to deserialize query string: version: invalid digit found in string"));
    }
    version = number;
  }
  const bool inline_asked = RUK_TRY(reader.optional_enum("disposition", kDispositions)) == std::optional<std::string>("inline");

  const auto& service = service_of(state);
  auto resolved = core::resolve_readable_file(service, file_caller(principal), path_value(request, "organisation_id"),
                                              path_value(request, "space_id"), path_value(request, "file_id"));
  if (!resolved) return fail(api_error_of(resolved.error()));
  if (!resolved->record) return fail(new_api_error(404, "not_found", "file not found"));
  const store::FileRecord& file = *resolved->record;

  std::optional<blob::ByteRange> range;
  if (const auto asked = parse_range_header(request.headers.get("Range"))) {
    if (asked->first) {
      range = blob::ByteRange{*asked->first, asked->last.value_or(UINT64_MAX)};
    } else {
      // A suffix: the size first, then the last bytes.
      auto whole = core::read_file_content(service, file, version, std::nullopt);
      if (!whole) return fail(api_error_of(whole.error()));
      const std::uint64_t size = whole->size_bytes;
      if (*asked->last == 0 || size == 0) {
        return fail(api_error_of(core::read_file_content(service, file, version, blob::ByteRange{size, size}).error()));
      }
      range = blob::ByteRange{size > *asked->last ? size - *asked->last : 0, size - 1};
    }
  }
  auto content = core::read_file_content(service, file, version, range);
  if (!content) return fail(api_error_of(content.error()));
  const std::string etag = "\"" + content->version.id + "\"";
  if (range) {
    const auto if_range = request.headers.get("If-Range");
    if (if_range && visible_ascii(*if_range) && trimmed(*if_range) != etag) {
      content = core::read_file_content(service, file, version, std::nullopt);
      if (!content) return fail(api_error_of(content.error()));
    }
  }

  Response response;
  if (none_match(request.headers.get("If-None-Match"), etag)) {
    response.status = 304;
    add_safety_headers(response);
    response.headers.set("ETag", etag);
    return response;
  }
  const auto served = content->read.range;
  response.status = served ? 206 : 200;
  response.headers.set("Content-Type",
                       visible_ascii(content->content_type) ? content->content_type : "application/octet-stream");
  response.headers.set("Content-Disposition", content_disposition(inline_asked, content->content_type, content->file_name));
  response.headers.set("ETag", etag);
  add_safety_headers(response);
  response.headers.set("Accept-Ranges", "bytes");
  const std::uint64_t size = content->read.size;
  if (served) {
    response.headers.set("Content-Range", "bytes " + std::to_string(served->first) + "-" +
                                              std::to_string(served->last) + "/" + std::to_string(size));
    response.headers.set("Content-Length", std::to_string(served->last - served->first + 1));
  } else {
    response.headers.set("Content-Length", std::to_string(size));
  }
  if (request.method != "HEAD") response.body = Body::from_stream(std::make_shared<BlobBody>(std::move(content->read.body)));
  return response;
}

}  // namespace

std::optional<std::uint64_t> usable_content_length(std::optional<std::string_view> header) {
  if (!header || !visible_ascii(*header)) return std::nullopt;
  return decimal(*header);
}

std::optional<RangeRequest> parse_range_header(std::optional<std::string_view> header) {
  if (!header || !visible_ascii(*header)) return std::nullopt;
  std::string_view text = trimmed(*header);
  if (!text.starts_with("bytes=")) return std::nullopt;
  text.remove_prefix(6);
  if (text.find(',') != std::string_view::npos) return std::nullopt;
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view start = trimmed(text.substr(0, dash));
  const std::string_view end = trimmed(text.substr(dash + 1));
  if (start.empty()) {
    const auto suffix = decimal(end);
    if (!suffix) return std::nullopt;
    return RangeRequest{std::nullopt, *suffix};
  }
  const auto first = decimal(start);
  if (!first) return std::nullopt;
  if (end.empty()) return RangeRequest{*first, std::nullopt};
  const auto last = decimal(end);
  if (!last || *last < *first) return std::nullopt;
  return RangeRequest{*first, *last};
}

std::string content_disposition(bool inline_asked, std::string_view content_type, std::string_view file_name) {
  const std::string kind = inline_asked && shown_inline(content_type) ? "inline" : "attachment";
  std::string plain;
  std::string encoded;
  for (std::size_t i = 0; i < file_name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(file_name[i]);
    // One "_" per character: the continuation bytes of a UTF-8 sequence add none.
    if ((byte & 0xC0) != 0x80) plain.push_back(byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\' ? file_name[i] : '_');
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      std::string_view("!#$&+-.^_|~`").find(static_cast<char>(byte)) != std::string_view::npos;
    if (kept) {
      encoded.push_back(static_cast<char>(byte));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return kind + "; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

std::vector<RouteGroup> file_routes() {
  using openapi::count_schema;
  using openapi::nullable_string_schema;
  using openapi::string_schema;
  const auto no_space = error_answer(404, "No such space, or the caller can't see it");
  const auto scope = error_answer(403, "`workspace_content_restricted`, `forbidden`, `insufficient_scope`");
  const auto file = [](std::string method, std::string_view path, std::string id) {
    auto declaration = declare(std::move(method), std::string(path));
    declaration.id(std::move(id)).tag("files");
    return declaration;
  };
  const auto trash_route = [](std::string method, std::string_view path, std::string id) {
    auto declaration = declare(std::move(method), std::string(path));
    declaration.id(std::move(id)).tag("trash");
    return declaration;
  };
  return {
      file("GET", kEntries, "listEntries")
          .summary("The folders and files in one folder of the space, folders first.")
          .query("parent_id", string_schema(), "The folder to list; `root` by default.")
          .query("sort", openapi::schema_ref("EntrySort"), "`name` by default; folders always come first.")
          .query("order", openapi::schema_ref("SortOrder"), "`asc` by default.")
          .query("cursor", string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
          .query("limit", count_schema(), "1-200, default 100.")
          .responses({standard_503(), json_answer(200, "One page of the folder's entries", "EntryList"), standard_401(),
                      scope, error_answer(404, "No such space or folder, or the caller can't see it"),
                      error_answer(422, "`validation_failed`; `sort_unavailable`"), standard_500()})
          .handled_by(list_entries),
      file("GET", kEntrySearch, "searchEntries")
          .summary("Finds folders and files of the space by name.")
          .query("q", string_schema(), "1-100 characters: a prefix of the name or of one of its words.")
          .query("cursor", string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
          .query("limit", count_schema(), "1-100, default 25.")
          .responses({standard_503(),
                      json_answer(200, "Folders and files whose name matches, with their paths", "EntrySearchResults"),
                      standard_401(), scope, no_space, error_answer(422, "`validation_failed`"), standard_500()})
          .handled_by(search_entries),
      file("POST", kFolders, "createFolder")
          .summary("Creates a folder in the space's root or in a folder.")
          .json_body("CreateFolder")
          .responses({standard_503(), json_answer(201, "The new folder", "Folder"), standard_401(), scope, no_space,
                      error_answer(409, "`name_taken`; `workspace_archived`"),
                      error_answer(422, "`invalid_name`; `too_deep`; `invalid_body`"), standard_500()})
          .handled_by(create_folder),
      RouteGroup({
          file("GET", kFolder, "getFolder")
              .summary("One folder with its path.")
              .responses({standard_503(), json_answer(200, "The folder; `ETag` is its `\"r{revision}\"`", "Folder"),
                          standard_401(), scope, error_answer(404, "No such space or folder"), standard_500()})
              .handled_by(get_folder),
          file("PATCH", kFolder, "updateFolder")
              .summary("Renames the folder, moves it with everything inside to another folder of the space, or both.")
              .header("If-Match", nullable_string_schema(), "The folder's `\"r{revision}\"` ETag.")
              .json_body("UpdateEntry")
              .responses({standard_503(), json_answer(200, "The renamed or moved folder", "Folder"), standard_401(),
                          error_answer(403, "`forbidden`, `workspace_content_restricted`, `drop_box_forbidden`, "
                                            "`invalid_origin`, `insufficient_scope`"),
                          error_answer(404, "No such folder or target folder"),
                          error_answer(409, "`name_taken`; `move_into_descendant`; `workspace_archived`"),
                          error_answer(412, "`precondition_failed`: the current folder is in `details.current`"),
                          error_answer(422, "`invalid_name`; `too_deep`; `unsupported_by_source`; `invalid_body`"),
                          standard_500()})
              .handled_by(update_folder),
          file("DELETE", kFolder, "trashFolder")
              .summary("Moves the folder, and with it everything inside, to the trash.")
              .header("If-Match", nullable_string_schema(), "The folder's `\"r{revision}\"` ETag.")
              .responses(openapi::trash_entry_responses())
              .handled_by(trash_folder),
      }),
      file("POST", kFiles, "uploadFile")
          .summary("Uploads a file: the raw body is its content.")
          .query("parent_id", string_schema(), "The folder that receives the file; the root by default.")
          .query("name", string_schema(), "The file's name.")
          .query("on_conflict", openapi::schema_ref("OnConflict"), "`fail` by default.")
          .body("application/octet-stream", openapi::binary_schema(), "The file's bytes")
          .body_limit(std::size_t{104'857'600})
          .responses({standard_503(), json_answer(200, "A new version of the file that held the name", "File"),
                      json_answer(201, "The new file", "File"), error_answer(400, "`invalid_query`; `upload_incomplete`"),
                      standard_401(), scope, error_answer(404, "No such space or folder"),
                      error_answer(409, "`name_taken`; `drop_box_conflict`; `workspace_archived`"),
                      error_answer(411, "`length_required`"), error_answer(413, "`file_too_large`"),
                      error_answer(422, "`invalid_name`"), error_answer(429, "`too_many_uploads`"), standard_500()})
          .handled_by(upload_file),
      RouteGroup({
          file("GET", kFile, "getFile")
              .summary("One file and the state of its versions.")
              .responses({standard_503(), json_answer(200, "The file; `ETag` is its `\"r{revision}\"`", "File"),
                          standard_401(), scope, error_answer(404, "No such space or file"), standard_500()})
              .handled_by(get_file),
          file("PATCH", kFile, "updateFile")
              .summary("Renames the file, moves it to another folder of the space, or both.")
              .header("If-Match", nullable_string_schema(), "The file's `\"r{revision}\"` ETag.")
              .json_body("UpdateEntry")
              .responses({standard_503(), json_answer(200, "The renamed or moved file", "File"), standard_401(),
                          error_answer(403, "`forbidden`, `workspace_content_restricted`, `drop_box_forbidden`, "
                                            "`invalid_origin`, `insufficient_scope`"),
                          error_answer(404, "No such file or target folder"),
                          error_answer(409, "`name_taken`; `workspace_archived`"),
                          error_answer(412, "`precondition_failed`: the current file is in `details.current`"),
                          error_answer(422, "`invalid_name`; `unsupported_by_source`; `invalid_body`"),
                          standard_500()})
              .handled_by(update_file),
          file("DELETE", kFile, "trashFile")
              .summary("Moves the file to the trash.")
              .header("If-Match", nullable_string_schema(), "The file's `\"r{revision}\"` ETag.")
              .responses(openapi::trash_entry_responses())
              .handled_by(trash_file),
      }),
      RouteGroup({
          file("GET", kContent, "downloadFile")
              .summary("The bytes of a clean version of the file, whole or one range.")
              .query("version", count_schema(), "The version to serve; the newest clean one by default.")
              .query("disposition", openapi::schema_ref("Disposition"), "`attachment` by default.")
              .query("format", string_schema(), "The export format of a native document of a drive.")
              .header("Range", nullable_string_schema(), "One range of bytes.")
              .header("If-Range", nullable_string_schema(), "The version's ETag.")
              .header("If-None-Match", nullable_string_schema(), "ETags of versions the caller holds.")
              .responses({standard_503(), media_answer(200, "The whole version", "application/octet-stream",
                                                       openapi::binary_schema()),
                          media_answer(206, "One range of the version", "application/octet-stream",
                                       openapi::binary_schema()),
                          bare_answer(304, "Not modified"), standard_401(), scope,
                          error_answer(404, "No such space, file or version"),
                          error_answer(409, "`file_scanning`; `file_quarantined`; `file_scan_failed`"),
                          error_answer(416, "`range_not_satisfiable`"), error_answer(422, "`unsupported_by_source`"),
                          standard_500()})
              .handled_by(download_file),
          file("PUT", kContent, "uploadFileVersion")
              .summary("Saves the raw body as the next version of the file, against the version it started from.")
              .header("If-Match", nullable_string_schema(), "The content ETag of the version the edit started from.")
              .body("application/octet-stream", openapi::binary_schema(), "The new content")
              .body_limit(std::size_t{104'857'600})
              .responses({standard_503(), json_answer(200, "The file with its new version", "File"),
                          error_answer(400, "`upload_incomplete`"), standard_401(), scope,
                          error_answer(404, "No such space or file"), error_answer(409, "`workspace_archived`"),
                          error_answer(411, "`length_required`"), error_answer(412, "`version_conflict`"),
                          error_answer(413, "`file_too_large`"), error_answer(428, "`precondition_required`"),
                          error_answer(429, "`too_many_uploads`"), standard_500()})
              .handled_by(upload_file_version),
      }),
      file("GET", kVersions, "listFileVersions")
          .summary("The file's versions, newest first.")
          .query("cursor", string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
          .query("limit", count_schema(), "1-100, default 25.")
          .responses({standard_503(), json_answer(200, "A page of versions", "FileVersionList"), standard_401(), scope,
                      error_answer(404, "No such space or file"), error_answer(422, "`validation_failed`"),
                      standard_500()})
          .handled_by(list_file_versions),
      file("POST", kRestoreVersion, "restoreFileVersion")
          .summary("Copies an older clean version into the file's new current version.")
          .header("If-Match", string_schema(), "The content ETag of the file's current version.")
          .responses({standard_503(), json_answer(200, "The file with the restored content as its new version", "File"),
                      standard_401(), scope, error_answer(404, "No such space, file or version"),
                      error_answer(409, "`version_not_clean`; `workspace_archived`"),
                      error_answer(412, "`version_conflict`"), error_answer(428, "`precondition_required`"),
                      standard_500()})
          .handled_by(restore_file_version),
      RouteGroup({
          trash_route("GET", kTrash, "listTrash")
              .summary("The space's trash, most recently trashed first.")
              .query("cursor", string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
              .query("limit", count_schema(), "1-100, default 25.")
              .responses({standard_503(), json_answer(200, "A page of the trash", "TrashList"), standard_401(),
                          error_answer(403, "`forbidden`: editors and admins only; `workspace_content_restricted`, "
                                            "`insufficient_scope`"),
                          no_space, error_answer(422, "`validation_failed`"), standard_500()})
              .handled_by(list_trash),
          trash_route("DELETE", kTrash, "emptyTrash")
              .summary("Queues the permanent deletion of everything in the space's trash.")
              .responses(openapi::trash_purge_responses())
              .handled_by(empty_trash),
      }),
      trash_route("DELETE", kTrashEntry, "deleteFromTrash")
          .summary("Queues the permanent deletion of one trashed entry, everything in it and every version.")
          .responses(openapi::trash_purge_responses())
          .handled_by(delete_from_trash),
      trash_route("POST", kTrashRestore, "restoreFromTrash")
          .summary("Brings a trashed entry back to the folder it was in, or to the top of the space.")
          .responses({standard_503(), json_answer(200, "The restored entry", "RestoredEntry"), standard_401(),
                      error_answer(403, "`forbidden`: editors and admins only; `workspace_content_restricted`, "
                                        "`invalid_origin`, `insufficient_scope`"),
                      error_answer(404, "No such entry in this space's trash"),
                      error_answer(409, "`name_taken`; `workspace_archived`"), standard_500()})
          .handled_by(restore_from_trash),
      file("POST", kFileChecks, "checkFile")
          .summary("Checks a configuration file or a draft the way Ruk reads it, without saving anything.")
          .json_body("CheckFile")
          .responses({standard_503(), json_answer(200, "The kind checked and the problems found", "FileCheck"),
                      standard_401(), scope, error_answer(404, "No such space, file or version"),
                      error_answer(409, "`file_scanning`; `file_quarantined`; `file_scan_failed`"),
                      error_answer(422, "`validation_failed`; `not_checkable`; `invalid_body`"), standard_500()})
          .handled_by(check_file),
  };
}

}  // namespace ruk::api::files
