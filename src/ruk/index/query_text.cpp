#include "ruk/index/query_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/index/analyzer.hpp"

namespace ruk::index {

namespace {

std::vector<UChar32> code_points(std::string_view text) {
  std::vector<UChar32> out;
  out.reserve(text.size());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<std::int32_t>(text.size()), c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

bool ends_with_whitespace(std::string_view text) {
  if (text.empty()) return false;
  std::int32_t i = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

void split_words(std::string_view text, ParsedQuery& out) {
  std::size_t i = 0;
  auto at_space = [&](std::size_t at, std::size_t& next) {
    std::int32_t index = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<std::int32_t>(text.size()), c);
    next = static_cast<std::size_t>(index);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
  };
  while (i < text.size()) {
    std::size_t next = 0;
    if (at_space(i, next)) {
      i = next;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !at_space(i, next)) i = next;
    const std::string_view word = text.substr(start, i - start);
    if (word.size() > 1 && word.front() == '-') {
      out.negated.emplace_back(word.substr(1));
    } else {
      out.terms.emplace_back(word);
    }
  }
}

bool phrase_occurs(const std::vector<std::string>& phrase, const std::vector<std::string>& tokens) {
  if (phrase.size() > tokens.size()) return false;
  for (std::size_t start = 0; start + phrase.size() <= tokens.size(); ++start) {
    if (std::equal(phrase.begin(), phrase.end(), tokens.begin() + static_cast<std::ptrdiff_t>(start))) return true;
  }
  return false;
}

}  // namespace

ParsedQuery parse_query_text(std::string_view text) {
  ParsedQuery parsed;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto open = rest.find('"');
    if (open == std::string_view::npos) {
      split_words(rest, parsed);
      break;
    }
    split_words(rest.substr(0, open), parsed);
    const auto close = rest.find('"', open + 1);
    if (close == std::string_view::npos) {
      // An unclosed quote is dropped; what follows it is words.
      split_words(rest.substr(open + 1), parsed);
      break;
    }
    const auto phrase = trim_unicode_whitespace(rest.substr(open + 1, close - open - 1));
    if (!phrase.empty()) parsed.phrases.emplace_back(phrase);
    rest = rest.substr(close + 1);
  }
  parsed.prefix_last = !parsed.terms.empty() && !ends_with_whitespace(text) && !text.ends_with('"');
  return parsed;
}

std::size_t max_edit_distance(std::string_view token) {
  const std::size_t length = count_code_points(token);
  if (length < 4) return 0;
  if (length < 8) return 1;
  return 2;
}

std::size_t osa_distance(std::string_view a_text, std::string_view b_text, std::size_t limit) {
  const auto a = code_points(a_text);
  const auto b = code_points(b_text);
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t gap = n > m ? n - m : m - n;
  if (gap > limit) return limit + 1;
  // Three rows of the dynamic programme: two back for swaps.
  std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    current[0] = i;
    std::size_t row_best = current[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) value = std::min(value, before[j - 2] + 1);
      current[j] = value;
      row_best = std::min(row_best, value);
    }
    if (row_best > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

bool token_matches(std::string_view token, const std::vector<std::string>& tokens, bool allow_prefix) {
  const std::size_t distance = max_edit_distance(token);
  for (const auto& candidate : tokens) {
    if (candidate == token) return true;
    if (allow_prefix && candidate.starts_with(token)) return true;
    if (distance > 0 && osa_distance(token, candidate, distance) <= distance) return true;
  }
  return false;
}

bool query_matches(const SearchQuery& query, const std::vector<std::string>& texts) {
  const ParsedQuery parsed = parse_query_text(query.text);
  if (parsed.terms.empty() && parsed.phrases.empty()) return false;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined.append(texts[i]);
  }
  Stemmer stemmer(query.lang);
  const auto folded = folded_words(joined);
  std::vector<std::string> stemmed;
  stemmed.reserve(folded.size());
  for (const auto& word : folded) stemmed.push_back(stemmer.stem(word));

  for (std::size_t i = 0; i < parsed.terms.size(); ++i) {
    const bool prefix = parsed.prefix_last && i + 1 == parsed.terms.size();
    const auto term_folded = folded_words(parsed.terms[i]);
    if (term_folded.empty()) continue;
    const bool folded_match = std::all_of(term_folded.begin(), term_folded.end(),
                                          [&](const std::string& t) { return token_matches(t, folded, prefix); });
    if (folded_match) continue;
    std::vector<std::string> term_stemmed;
    for (const auto& word : term_folded) term_stemmed.push_back(stemmer.stem(word));
    const bool stemmed_match = std::all_of(term_stemmed.begin(), term_stemmed.end(),
                                           [&](const std::string& t) { return token_matches(t, stemmed, false); });
    if (!stemmed_match) return false;
  }
  for (const auto& phrase : parsed.phrases) {
    const auto tokens = folded_words(phrase);
    if (tokens.empty()) continue;
    if (!phrase_occurs(tokens, folded)) return false;
  }
  for (const auto& word : parsed.negated) {
    for (const auto& token : folded_words(word))
      if (std::find(folded.begin(), folded.end(), token) != folded.end()) return false;
  }
  return true;
}

}  // namespace ruk::index
