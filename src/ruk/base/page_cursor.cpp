#include "ruk/base/page_cursor.hpp"

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk {

std::string encode_cursor_key(std::string_view key) {
  std::string json = R"({"k":)";
  json::write_string(json, key);
  json += '}';
  return base64url_encode(json);
}

std::optional<std::string> decode_cursor_key(std::string_view cursor) {
  auto bytes = base64url_decode(cursor);
  if (!bytes) return std::nullopt;
  // The strict reader also refuses a second "k".
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!value) return std::nullopt;
  if (const auto* obj = value->if_object()) {
    const auto* k = obj->if_contains("k");
    if (k == nullptr || !k->is_string()) return std::nullopt;
    return std::string(k->get_string());
  }
  if (const auto* arr = value->if_array(); arr != nullptr && arr->size() == 1 && (*arr)[0].is_string()) {
    return std::string((*arr)[0].get_string());
  }
  return std::nullopt;
}

}  // namespace ruk
