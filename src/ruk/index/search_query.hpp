// A search of one organisation's index and its answer: what was typed, who asks (the readers they
// may read as), the filters and the page window; and the ranked hits with their snippets.
// The organisation is the index searched, not a field. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/index/vocabulary.hpp"

namespace ruk::index {

struct SearchQuery {
  std::string text;
  // An empty list finds nothing.
  std::vector<Reader> readers;
  // Empty: every kind.
  std::vector<DocKind> kinds;
  std::optional<std::string> workspace_id;
  std::optional<std::string> author;
  // `updated_at` from (inclusive) and to (exclusive), whole seconds.
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  SearchSort sort = SearchSort::kRelevance;
  // Hits of this space rank higher, others still match.
  std::optional<std::string> near_workspace;
  Lang lang = Lang::kEn;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;

  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

// A matched stretch of a snippet: byte offsets into its text, end exclusive.
struct Highlight {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct Snippet {
  std::string text;
  std::vector<Highlight> highlights;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct Hit {
  std::string id;
  DocKind kind = DocKind::kFile;
  std::string workspace_id;
  std::optional<std::string> entry_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> message_id;
  std::optional<std::string> author;
  std::string title;
  std::string path;
  std::optional<Snippet> snippet;
  float score = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> edited_at;
  std::uint64_t revision = 0;
  friend bool operator==(const Hit&, const Hit&) = default;
};

struct Results {
  std::vector<Hit> hits;
  // At least one further hit follows this page.
  bool more = false;
  friend bool operator==(const Results&, const Results&) = default;
};

}  // namespace ruk::index
