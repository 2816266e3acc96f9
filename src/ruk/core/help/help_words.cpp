#include "ruk/core/help/help_words.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace ruk::help {

namespace {

constexpr std::array<std::string_view, 61> kEn = {
    "a", "an", "and", "are", "as", "at", "be", "by", "can", "do", "does", "for", "from", "how", "i", "in",
    "is", "it", "me", "my", "of", "on", "or", "that", "the", "this", "to", "was", "what", "when", "where",
    "which", "who", "why", "will", "with", "you", "your", "all", "any", "back", "every", "find", "get", "here",
    "into", "make", "need", "our", "say", "says", "see", "set", "some", "there", "turn", "up", "us", "use",
    "want", "we"};
constexpr std::array<std::string_view, 56> kDe = {
    "aber", "als", "an", "auch", "auf", "aus", "bei", "das", "dass", "dem", "den", "der", "des", "die",
    "ein", "eine", "einem", "einen", "einer", "es", "fur", "ich", "im", "in", "ist", "kann", "man", "mein",
    "meine", "mit", "nicht", "oder", "sie", "sind", "und", "von", "warum", "was", "wer", "wie", "wir", "wo",
    "zu", "zum", "zur", "bitte", "gibt", "her", "hinzu", "konnen", "meinem", "meinen", "mich", "mir",
    "richte", "wieder"};
constexpr std::array<std::string_view, 45> kFr = {
    "a", "au", "aux", "avec", "ce", "ces", "comment", "dans", "de", "des", "du", "elle", "en", "est", "et",
    "il", "je", "la", "le", "les", "ma", "mes", "mon", "ne", "on", "ou", "par", "pas", "pour", "pourquoi",
    "que", "quel", "quelle", "qui", "sur", "un", "une", "vous", "d", "faire", "j", "l", "puis", "peux", "qu"};
constexpr std::array<std::string_view, 36> kEs = {
    "a", "al", "como", "con", "cual", "de", "del", "donde", "el", "en", "es", "esta", "la", "las", "lo",
    "los", "mi", "mis", "no", "o", "para", "por", "porque", "que", "quien", "se", "su", "un", "una", "usted",
    "y", "yo", "creo", "hacer", "hago", "puedo"};
constexpr std::array<std::string_view, 35> kIt = {
    "a", "al", "che", "chi", "come", "con", "da", "del", "della", "di", "dove", "e", "gli", "i", "il", "in",
    "la", "le", "lo", "mi", "mia", "mio", "non", "o", "per", "perche", "posso", "si", "su", "un", "una",
    "creo", "faccio", "fare", "l"};
constexpr std::array<std::string_view, 58> kEl = {
    "ο", "η", "το", "οι", "τα", "του", "της", "των", "τον", "την", "τη", "τους", "τις", "ενα", "ενας",
    "μια", "μιας", "ενος", "και", "να", "θα", "σε", "στο", "στη", "στην", "στον", "στα", "στους", "στις",
    "απο", "για", "με", "που", "πως", "τι", "ποιος", "ποια", "ποιο", "γιατι", "οταν", "δεν", "μην",
    "ειναι", "εχω", "εχετε", "μου", "μας", "σας", "μπορω", "μπορειτε", "αυτο", "αυτη", "αυτος", "ως",
    "πιο", "κανω", "κανετε", "θελω"};
constexpr std::array<std::string_view, 48> kHu = {
    "a", "az", "egy", "es", "is", "hogy", "hogyan", "mi", "mit", "miert", "mikor", "hol", "ki", "kit",
    "melyik", "nem", "van", "vannak", "meg", "de", "vagy", "ez", "ezt", "azt", "en", "on", "nekem", "kell",
    "lehet", "tudok", "tudom", "szeretnek", "szeretnem", "akarok", "itt", "ott", "be", "fel", "le", "el",
    "mar", "majd", "csak", "minden", "sajat", "onnek", "ra", "re"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

bool word_character(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c >= 0xAA && u_isalpha(c)) return true;
  if (c >= 0xB2) {
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
  }
  return false;
}

}  // namespace

std::vector<std::string> normalise_help_query(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  if (U_FAILURE(status)) decomposed = source;
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (!(U_GET_GC_MASK(c) & U_GC_M_MASK)) stripped.append(c);
    i += U16_LENGTH(c);
  }
  stripped.toLower(icu::Locale::getRoot());
  stripped.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0xDF)), icu::UnicodeString("ss"));

  std::vector<std::string> words;
  icu::UnicodeString current;
  auto flush = [&] {
    if (current.isEmpty()) return;
    std::string word;
    current.toUTF8String(word);
    words.push_back(std::move(word));
    current.remove();
  };
  for (int32_t i = 0; i < stripped.length();) {
    const UChar32 c = stripped.char32At(i);
    if (word_character(c)) {
      current.append(c);
    } else {
      flush();
    }
    i += U16_LENGTH(c);
  }
  flush();
  return words;
}

bool is_help_stop_word(HelpLanguage language, std::string_view word) {
  switch (language) {
    case HelpLanguage::kEn: return contains(kEn, word);
    case HelpLanguage::kDe: return contains(kDe, word);
    case HelpLanguage::kFr: return contains(kFr, word);
    case HelpLanguage::kEs: return contains(kEs, word);
    case HelpLanguage::kIt: return contains(kIt, word);
    case HelpLanguage::kEl: return contains(kEl, word);
    case HelpLanguage::kHu: return contains(kHu, word);
  }
  return false;
}

std::vector<std::string> help_terms(HelpLanguage language, std::string_view text) {
  std::vector<std::string> terms;
  for (auto& word : normalise_help_query(text)) {
    if (is_help_stop_word(language, word)) continue;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(word);
    const int32_t cut = unicode.moveIndex32(0, 5);
    std::string term;
    unicode.tempSubString(0, cut).toUTF8String(term);
    terms.push_back(std::move(term));
  }
  return terms;
}

}  // namespace ruk::help
