#include "ruk/core/store/memory/text_keys.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ruk::store::memory {

namespace {

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString lower(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  return unicode;
}

}  // namespace

std::string name_key(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  if (U_SUCCESS(status)) {
    auto normalised = nfc->normalize(unicode, status);
    if (U_SUCCESS(status)) unicode = normalised;
  }
  unicode.toLower(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string search_key(std::string_view text, std::size_t max_code_points) {
  auto unicode = lower(text);
  if (static_cast<std::size_t>(unicode.countChar32()) > max_code_points)
    unicode.truncate(unicode.moveIndex32(0, static_cast<std::int32_t>(max_code_points)));
  return to_utf8(unicode);
}

bool has_word_prefix(std::string_view name_key, std::string_view query) {
  constexpr std::int32_t kLongestPrefix = 32;
  if (query.empty()) return false;
  std::int32_t query_points = 0;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(query.size()); i < n; ++query_points) {
    UChar32 c;
    U8_NEXT(query.data(), i, n, c);
  }
  if (query_points > kLongestPrefix) return false;

  const char* text = name_key.data();
  const auto length = static_cast<std::int32_t>(name_key.size());
  std::int32_t word_start = -1;
  for (std::int32_t i = 0; i <= length;) {
    std::int32_t at = i;
    bool separator = true;
    if (i < length) {
      UChar32 c;
      U8_NEXT(text, i, length, c);
      separator = c == '(' || c == ')' || c == '-' || c == '.' || c == '_' || (c >= 0 && u_isUWhiteSpace(c));
    } else {
      ++i;
    }
    if (!separator) {
      if (word_start < 0) word_start = at;
      continue;
    }
    if (word_start >= 0) {
      std::string_view word(text + word_start, static_cast<std::size_t>(at - word_start));
      // A byte prefix that ends on a code point boundary is a prefix of whole code points.
      if (word.starts_with(query) &&
          (word.size() == query.size() || (static_cast<unsigned char>(word[query.size()]) & 0xC0) != 0x80))
        return true;
      word_start = -1;
    }
  }
  return false;
}

}  // namespace ruk::store::memory
