// Character encodings of web pages as browsers name and decode them: the labels a page may give
// (header or meta tag) looked up in the web's label table, and decoding to UTF-8 through ICU, where a
// byte-order mark overrides the chosen encoding and malformed bytes become U+FFFD. Pure; safe from
// any thread (the label table is built once, on first use).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::agent {

// An encoding by its web name ("UTF-8", "windows-1252", "Shift_JIS", ...).
struct WebEncoding {
  std::string_view name;
  std::string_view converter;  // the ICU converter; empty where decoding is our own
};

[[nodiscard]] WebEncoding utf8_encoding();
// The encoding a label names: ASCII white space around it ignored, case ignored; none when the
// label is unknown.
[[nodiscard]] std::optional<WebEncoding> encoding_for_label(std::string_view label);
// The bytes as UTF-8 text. Never fails.
[[nodiscard]] std::string decode_web_text(std::string_view bytes, const WebEncoding& encoding);

}  // namespace ruk::agent
