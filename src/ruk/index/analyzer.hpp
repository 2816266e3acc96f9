// The text analysis shared by indexing and queries, so that both split and normalise words the
// same way: the folded analysis (runs of letters and digits, tokens of 40 bytes or more dropped,
// lower-cased, accents and other foldable characters folded to ASCII) and the stemmed analysis
// (the folded tokens through the Snowball stemmer of a language).
// The functions are stateless and safe from any thread; one Stemmer serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/index/vocabulary.hpp"

struct sb_stemmer;

namespace ruk::index {

struct Token {
  std::string text;          // normalised
  std::size_t start = 0;     // byte offsets of the original word in the analysed text
  std::size_t end = 0;
  std::uint32_t position = 0;  // the word's place among the words of the text, from 0

  friend bool operator==(const Token&, const Token&) = default;
};

// Tokens this long (in bytes of the original word) or longer are dropped.
inline constexpr std::size_t kLongTokenBytes = 40;

// The folded analysis of a text. Positions count every word, dropped ones included.
[[nodiscard]] std::vector<Token> folded_tokens(std::string_view text);

// Only the normalised texts of the folded tokens.
[[nodiscard]] std::vector<std::string> folded_words(std::string_view text);

// The Snowball stemmer of one language.
class Stemmer {
 public:
  explicit Stemmer(Lang lang);
  ~Stemmer();
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;

  [[nodiscard]] std::string stem(std::string_view word);
  [[nodiscard]] Lang lang() const { return lang_; }

 private:
  Lang lang_;
  sb_stemmer* stemmer_ = nullptr;
};

// The stemmed analysis of a text: its folded tokens, each stemmed.
[[nodiscard]] std::vector<Token> stemmed_tokens(std::string_view text, Stemmer& stemmer);

}  // namespace ruk::index
