#include "ruk/index/analyzer.hpp"

#include <libstemmer.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

#include "ruk/base/unicode_text.hpp"

namespace ruk::index {

namespace {

UChar32 next_code_point(std::string_view text, std::size_t& i) {
  auto index = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(index);
  return c < 0 ? 0xFFFD : c;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Letters and digits of any script: the Alphabetic property or a numeric general category.
bool is_word_character(UChar32 c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Letters whose ASCII form no decomposition gives.
constexpr std::array<std::pair<UChar32, std::string_view>, 22> kFoldings = {{
    {0x00DF, "ss"}, {0x00E6, "ae"}, {0x00F0, "d"},  {0x00F8, "o"},  {0x00FE, "th"}, {0x0111, "d"},
    {0x0127, "h"},  {0x0131, "i"},  {0x0138, "q"},  {0x0140, "l"},  {0x0142, "l"},  {0x0149, "n"},
    {0x014B, "n"},  {0x0153, "oe"}, {0x0167, "t"},  {0x0180, "b"},  {0x0192, "f"},  {0x0268, "i"},
    {0x0289, "u"},  {0x1E9E, "ss"}, {0x00C6, "ae"}, {0x0152, "oe"},
}};

// Appends the ASCII form of a lower-cased character when it has one (its compatibility
// decomposition is ASCII letters and digits with combining marks only), else the character.
void append_folded(std::string& out, UChar32 c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  for (const auto& [from, to] : kFoldings) {
    if (from == c) {
      out.append(to);
      return;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString decomposition;
  if (U_SUCCESS(status) && nfkd->getDecomposition(c, decomposition)) {
    std::string ascii;
    bool foldable = true;
    for (int32_t i = 0; i < decomposition.length() && foldable;) {
      const UChar32 part = decomposition.char32At(i);
      i += U16_LENGTH(part);
      if (part < 0x80) {
        ascii.push_back(static_cast<char>(part >= 'A' && part <= 'Z' ? part - 'A' + 'a' : part));
      } else if (u_charType(part) != U_NON_SPACING_MARK) {
        foldable = false;
      }
    }
    if (foldable && !ascii.empty()) {
      out.append(ascii);
      return;
    }
  }
  append_utf8(out, c);
}

bool is_ascii(std::string_view word) {
  for (const char ch : word)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

std::string normalise_word(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  if (is_ascii(word)) {
    for (const char ch : word) out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
    return out;
  }
  const std::string lower = unicode_lower(word);
  for (std::size_t i = 0; i < lower.size();) append_folded(out, next_code_point(lower, i));
  return out;
}

template <class Emit>
void split_words(std::string_view text, Emit&& emit) {
  std::size_t i = 0;
  std::uint32_t position = 0;
  while (i < text.size()) {
    std::size_t start = i;
    std::size_t next = i;
    if (!is_word_character(next_code_point(text, next))) {
      i = next;
      continue;
    }
    std::size_t end = next;
    while (end < text.size()) {
      std::size_t after = end;
      if (!is_word_character(next_code_point(text, after))) break;
      end = after;
    }
    emit(text.substr(start, end - start), start, end, position++);
    i = end;
  }
}

constexpr std::array<const char*, 7> kStemmerNames = {"english", "german",  "french",   "spanish",
                                                      "italian", "greek",   "hungarian"};

}  // namespace

std::vector<Token> folded_tokens(std::string_view text) {
  std::vector<Token> tokens;
  split_words(text, [&](std::string_view word, std::size_t start, std::size_t end, std::uint32_t position) {
    if (word.size() >= kLongTokenBytes) return;
    tokens.push_back(Token{normalise_word(word), start, end, position});
  });
  return tokens;
}

std::vector<std::string> folded_words(std::string_view text) {
  std::vector<std::string> words;
  split_words(text, [&](std::string_view word, std::size_t, std::size_t, std::uint32_t) {
    if (word.size() < kLongTokenBytes) words.push_back(normalise_word(word));
  });
  return words;
}

Stemmer::Stemmer(Lang lang)
    : lang_(lang_or_english(lang)),
      stemmer_(sb_stemmer_new(kStemmerNames[static_cast<std::size_t>(lang_)], "UTF_8")) {}

Stemmer::~Stemmer() {
  if (stemmer_ != nullptr) sb_stemmer_delete(stemmer_);
}

std::string Stemmer::stem(std::string_view word) {
  if (stemmer_ == nullptr) return std::string(word);
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
  if (stemmed == nullptr) return std::string(word);  // out of memory: the word unstemmed
  return std::string(reinterpret_cast<const char*>(stemmed), static_cast<std::size_t>(sb_stemmer_length(stemmer_)));
}

std::vector<Token> stemmed_tokens(std::string_view text, Stemmer& stemmer) {
  auto tokens = folded_tokens(text);
  for (auto& token : tokens) token.text = stemmer.stem(token.text);
  return tokens;
}

}  // namespace ruk::index
