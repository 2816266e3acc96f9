// The grammar of what people type into search (words, "quoted phrases", -excluded words, the
// last word also matching as a word's start) and the test of texts against it without the index,
// with the index's own word analysis and typo tolerance. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/index/search_query.hpp"

namespace ruk::index {

struct ParsedQuery {
  std::vector<std::string> terms;
  std::vector<std::string> phrases;
  std::vector<std::string> negated;
  // The last term also matches words it starts.
  bool prefix_last = false;
  friend bool operator==(const ParsedQuery&, const ParsedQuery&) = default;
};

[[nodiscard]] ParsedQuery parse_query_text(std::string_view text);

// How many edits a token tolerates: none below 4 characters, 1 below 8, else 2.
[[nodiscard]] std::size_t max_edit_distance(std::string_view token);

// The optimal-string-alignment distance over code points (insertions, deletions, substitutions
// and swaps of neighbours cost 1), or a number above `limit` once it is certain to exceed it.
[[nodiscard]] std::size_t osa_distance(std::string_view a, std::string_view b, std::size_t limit);

// Whether some token equals the query token, starts with it (when prefixes are allowed) or lies
// within its edit distance.
[[nodiscard]] bool token_matches(std::string_view token, const std::vector<std::string>& tokens, bool allow_prefix);

// Whether the texts, joined with single spaces, satisfy the query's words, phrases and
// exclusions as the index would (near matches always allowed). Filters are not looked at.
[[nodiscard]] bool query_matches(const SearchQuery& query, const std::vector<std::string>& texts);

}  // namespace ruk::index
