#include "ruk/api/http/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ruk::api {

namespace {

// Decodes the code point at i; invalid bytes decode as U+FFFD and advance one byte.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  int32_t index = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(index);
  return c < 0 ? 0xFFFD : c;
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_code_point(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  std::size_t i = start;
  while (i < text.size()) {
    UChar32 c = next_code_point(text, i);
    if (!is_white_space(c)) end = i;
  }
  return text.substr(start, end - start);
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    next_code_point(text, i);
    ++n;
  }
  return n;
}

bool has_control_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = next_code_point(text, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

bool has_unicode_whitespace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (is_white_space(next_code_point(text, i))) return true;
  }
  return false;
}

std::string unicode_lower(std::string_view text) {
  auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  return to_utf8(s);
}

std::string capitalise_first(std::string_view text) {
  if (text.empty()) return {};
  std::size_t i = 0;
  UChar32 first = next_code_point(text, i);
  icu::UnicodeString head(first);
  head.toUpper(icu::Locale::getRoot());
  return to_utf8(head) + std::string(text.substr(i));
}

std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) next_code_point(text, i);
  return std::string(text.substr(0, i));
}

}  // namespace ruk::api
