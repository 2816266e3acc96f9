// Search across the spaces a caller may read, or within one: the request checked, the caller's
// reader keys, the organisation's index asked in batches of twice the page, and every hit judged
// again against the current records (space access, files and folders still there and still
// matching, content of the served version, conversations the caller may open), so the index may
// lag behind the stores without showing what the caller may not open. Answers the index's order.
// Synchronous; keeps nothing between calls; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/events/api_scope.hpp"
#include "ruk/core/search/search_indexer.hpp"
#include "ruk/index/search_query.hpp"

namespace ruk::search {

inline constexpr std::string_view kSearchUnavailable =
    "Search isn't available right now; file and conversation names can still be searched";

// The request as the endpoints read it. The cursor is already read into a position of the
// index's ranking (the API layer owns the cursor's text).
struct SearchParams {
  std::string q;
  std::optional<std::string> kinds;
  std::optional<std::string> workspace_id;
  std::optional<std::string> author;
  std::optional<Instant> from;
  std::optional<Instant> to;
  index::SearchSort sort = index::SearchSort::kRelevance;
  std::optional<std::string> near_workspace_id;
  std::uint64_t position = 0;
  std::optional<std::uint32_t> limit;
};

// Who searches: the person (or service identity) and, for an API key, its scopes.
struct Searcher {
  domain::Caller caller;
  // Present exactly for a caller acting through an API key.
  std::optional<std::vector<events::ApiScope>> key_scopes;
};

struct SearchScope {
  std::vector<index::Reader> readers;
  // Only conversations open to their whole space yield conversation and message items.
  bool open_conversations_only = false;
};

// A matched stretch of a snippet in UTF-16 code units, end exclusive.
struct SearchHighlight {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const SearchHighlight&, const SearchHighlight&) = default;
};

struct SearchSnippet {
  std::string text;
  std::vector<SearchHighlight> highlights;
  friend bool operator==(const SearchSnippet&, const SearchSnippet&) = default;
};

struct SearchResult {
  index::DocKind kind = index::DocKind::kFile;
  std::string id;
  std::string workspace_id;
  std::optional<std::string> conversation_id;
  std::string title;
  std::optional<std::string> path;
  std::optional<SearchSnippet> snippet;
  std::optional<std::string> author;
  Instant updated_at;
  std::optional<std::int64_t> version;
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct SearchResults {
  std::vector<SearchResult> items;
  // The position the next page starts at; none when this page is the last.
  std::optional<std::uint64_t> next_position;
};

// What search needs besides the request.
struct SearchServices {
  domain::SpaceServices spaces;
  // None: search is unavailable.
  std::shared_ptr<const SearchIndexer> indexer;
};

// The caller's reader keys: member spaces, their channels (people only), then the caller.
[[nodiscard]] domain::SpaceResult<std::vector<index::Reader>> caller_search_readers(const SearchServices& services,
                                                                                    const Searcher& searcher,
                                                                                    const std::string& organisation_id);

// The search proper under a scope decided by the caller of this function.
[[nodiscard]] domain::SpaceResult<SearchResults> run_search(const SearchServices& services, const Searcher& searcher,
                                                            const std::string& organisation_id,
                                                            const SearchScope& scope, const SearchParams& params,
                                                            index::Lang lang);

// caller_search_readers, then run_search with every conversation the caller may open.
[[nodiscard]] domain::SpaceResult<SearchResults> search_across_spaces(const SearchServices& services,
                                                                      const Searcher& searcher,
                                                                      const std::string& organisation_id,
                                                                      const SearchParams& params, index::Lang lang);

// The agent's search from a chat of `space_id`: that space's documents only (spaces it reaches
// through connections join once the space graph answers reach), conversations only when open to
// their space, in the organisation's language. A `workspace_id` outside the searched spaces
// answers an empty page without looking at the request.
[[nodiscard]] domain::SpaceResult<SearchResults> agent_space_search(const SearchServices& services,
                                                                    const Searcher& searcher,
                                                                    const std::string& organisation_id,
                                                                    const std::string& space_id,
                                                                    const SearchParams& params);

// The checks of the request, each alone (the first failure answers).
[[nodiscard]] domain::SpaceResult<void> check_search_text(std::string_view q);
[[nodiscard]] domain::SpaceResult<std::uint32_t> check_search_limit(std::optional<std::uint32_t> limit);
// Empty (or blank): every kind. Repeats are kept.
[[nodiscard]] domain::SpaceResult<std::vector<index::DocKind>> parse_search_kinds(const std::optional<std::string>& kinds);
// The kinds a key's scopes leave (403 "insufficient_scope" when none); a person's unchanged.
[[nodiscard]] domain::SpaceResult<std::vector<index::DocKind>> kinds_for_scopes(
    std::vector<index::DocKind> kinds, const std::optional<std::vector<events::ApiScope>>& key_scopes);

// A byte offset of UTF-8 text as UTF-16 code units; past the end counts the whole text, inside a
// character it is 0.
[[nodiscard]] std::uint32_t utf16_offset(std::string_view text, std::uint64_t byte_offset);
// The first 8 bytes of the text's SHA-256, big-endian: the revision of an indexed message.
[[nodiscard]] std::uint64_t text_fingerprint(std::string_view text);

}  // namespace ruk::search
