#include "ruk/core/identity/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ruk::identity {
namespace {

// The code point at byte offset i, advancing i; invalid bytes come back as negative.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  auto length = static_cast<int32_t>(text.size());
  auto offset = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, length, c);
  i = static_cast<std::size_t>(offset);
  return c;
}

}  // namespace

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    UChar32 c = next_code_point(text, next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    UChar32 c = next_code_point(text, i);
    if (c < 0 || !u_isUWhiteSpace(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lower_unicode(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string normalise_identifier(std::string_view text) { return lower_unicode(trim_unicode(text)); }

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    (void)next_code_point(text, i);
    ++count;
  }
  return count;
}

bool has_control_or_whitespace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = next_code_point(text, i);
    if (c < 0) return true;
    if (c <= 0x1f || (c >= 0x7f && c <= 0x9f) || u_isUWhiteSpace(c)) return true;
  }
  return false;
}

}  // namespace ruk::identity
