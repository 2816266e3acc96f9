#include "ruk/api/http/paging.hpp"

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"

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

std::string encode_page_cursor(std::string_view key) {
  std::string json = R"({"k":)";
  ruk::json::write_string(json, key);
  json += '}';
  return base64url_encode(json);
}

Result<std::string, ApiError> decode_page_cursor(std::string_view cursor) {
  auto bytes = base64url_decode(cursor);
  if (!bytes) return fail(invalid_cursor());
  // The strict reader also refuses a second "k".
  auto value = ruk::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!value) return fail(invalid_cursor());
  if (const auto* obj = value->if_object()) {
    const auto* k = obj->if_contains("k");
    if (k == nullptr || !k->is_string()) return fail(invalid_cursor());
    return std::string(k->get_string());
  }
  if (const auto* arr = value->if_array(); arr != nullptr && arr->size() == 1 && (*arr)[0].is_string()) {
    return std::string((*arr)[0].get_string());
  }
  return fail(invalid_cursor());
}

boost::json::object page_json(boost::json::array items, const std::optional<std::string>& next_key) {
  boost::json::object page;
  page["items"] = std::move(items);
  if (next_key) page["next_cursor"] = encode_page_cursor(*next_key);
  return page;
}

}  // namespace ruk::api
