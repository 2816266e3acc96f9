#include "ruk/base/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ruk {
namespace {

// The code point at byte offset i, advancing i; an invalid sequence is -1 and advances past its
// maximal subpart (the longest start of a valid sequence, at least one byte), as the Unicode
// standard recommends and browsers do.
UChar32 next_raw(std::string_view text, std::size_t& i) {
  auto index = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(index);
  return c;
}

UChar32 next_code_point(std::string_view text, std::size_t& i) {
  const UChar32 c = next_raw(text, i);
  return c < 0 ? 0xFFFD : c;
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (next_raw(text, i) < 0) return false;
  }
  return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_code_point(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    if (!is_white_space(next_code_point(text, i))) end = i;
  }
  return text.substr(start, end - start);
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
  return n;
}

bool has_control_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const UChar32 c = next_code_point(text, i);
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
  auto s = from_utf8(text);
  s.toLower(icu::Locale::getRoot());
  return to_utf8(s);
}

std::string capitalise_first(std::string_view text) {
  if (text.empty()) return {};
  std::size_t i = 0;
  icu::UnicodeString head(next_code_point(text, i));
  head.toUpper(icu::Locale::getRoot());
  return to_utf8(head) + std::string(text.substr(i));
}

std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) next_code_point(text, i);
  return std::string(text.substr(0, i));
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    // An invalid sequence advances past its maximal subpart, which becomes one U+FFFD.
    if (next_raw(bytes, i) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace ruk
