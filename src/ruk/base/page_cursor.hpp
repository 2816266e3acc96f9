// The text of a list cursor: URL-safe base64 of the compact JSON object {"k": key}. The API's
// paging and the domain listings that hand out cursors share it. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk {

[[nodiscard]] std::string encode_cursor_key(std::string_view key);
// The key, or none when the text is not such a cursor (an object whose one key "k" holds text,
// or a one-element array holding text).
[[nodiscard]] std::optional<std::string> decode_cursor_key(std::string_view cursor);

}  // namespace ruk
