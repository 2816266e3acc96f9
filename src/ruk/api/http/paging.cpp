#include "ruk/api/http/paging.hpp"

#include "ruk/base/page_cursor.hpp"

namespace ruk::api {

namespace {
ApiError invalid_cursor() { return new_api_error(422, "validation_failed", "invalid cursor"); }
}  // namespace

Result<PageParams, ApiError> parse_page_params(const std::optional<std::string>& cursor,
                                               std::optional<std::uint32_t> limit) {
  PageParams params;
  params.limit = limit.value_or(kDefaultPageLimit);
  if (params.limit < 1 || params.limit > kMaxPageLimit) {
    return fail(new_api_error(422, "validation_failed", "limit must be between 1 and " + std::to_string(kMaxPageLimit)));
  }
  if (cursor && !cursor->empty()) {
    auto key = decode_page_cursor(*cursor);
    if (!key) return fail(std::move(key).error());
    params.cursor = std::move(*key);
  }
  return params;
}

std::string encode_page_cursor(std::string_view key) { return encode_cursor_key(key); }

Result<std::string, ApiError> decode_page_cursor(std::string_view cursor) {
  auto key = decode_cursor_key(cursor);
  if (!key) return fail(invalid_cursor());
  return std::move(*key);
}

boost::json::object page_json(boost::json::array items, const std::optional<std::string>& next_key) {
  boost::json::object page;
  page["items"] = std::move(items);
  if (next_key) page["next_cursor"] = encode_page_cursor(*next_key);
  return page;
}

}  // namespace ruk::api
