#include "ruk/core/store/memory/text_keys.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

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

}  // namespace ruk::store::memory
