#include "ruk/core/store/name_key.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace ruk::store {

namespace {

constexpr std::int32_t kMaxPrefix = 32;

bool is_separator(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

void add_prefixes(const icu::UnicodeString& piece, std::vector<std::string>& out) {
  const std::int32_t length = std::min(piece.countChar32(), kMaxPrefix);
  std::int32_t end = 0;
  for (std::int32_t n = 1; n <= length; ++n) {
    end = piece.moveIndex32(end, 1);
    std::string prefix;
    piece.tempSubString(0, end).toUTF8String(prefix);
    out.push_back(std::move(prefix));
  }
}

}  // namespace

std::string make_name_key(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  if (U_SUCCESS(status)) {
    icu::UnicodeString normalised = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = normalised;
  }
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool has_word_prefix(std::string_view name_key, std::string_view query) {
  const icu::UnicodeString key =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name_key.data(), static_cast<std::int32_t>(name_key.size())));
  const icu::UnicodeString q =
      icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<std::int32_t>(query.size())));
  const std::int32_t q_chars = q.countChar32();
  if (q_chars == 0 || q_chars > kMaxPrefix) return false;
  bool at_word_start = true;
  for (std::int32_t i = 0; i < key.length(); i = key.moveIndex32(i, 1)) {
    const UChar32 c = key.char32At(i);
    if (is_separator(c)) {
      at_word_start = true;
      continue;
    }
    if (at_word_start) {
      at_word_start = false;
      // The query must lie within the word (no separator inside the matched part).
      std::int32_t end = i;
      bool whole_word = true;
      for (std::int32_t n = 0; n < q_chars; ++n) {
        if (end >= key.length() || is_separator(key.char32At(end))) {
          whole_word = false;
          break;
        }
        end = key.moveIndex32(end, 1);
      }
      if (whole_word && key.tempSubString(i, end - i) == q) return true;
    }
  }
  return false;
}

std::vector<std::string> name_key_prefixes(std::string_view name_key) {
  const icu::UnicodeString key =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name_key.data(), static_cast<std::int32_t>(name_key.size())));
  std::vector<std::string> out;
  add_prefixes(key, out);
  std::int32_t start = -1;
  for (std::int32_t i = 0; i <= key.length();) {
    const bool at_end = i == key.length();
    const UChar32 c = at_end ? 0 : key.char32At(i);
    if (at_end || is_separator(c)) {
      if (start >= 0) add_prefixes(key.tempSubString(start, i - start), out);
      start = -1;
      if (at_end) break;
    } else if (start < 0) {
      start = i;
    }
    i = key.moveIndex32(i, 1);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace ruk::store
