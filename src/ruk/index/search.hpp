// Searching one organisation's index: the typed text becomes a query of the engine (every word
// in one field, title matches weighted above path and body, stemmed fields in the query's
// language, phrases, exclusions, the readers and filters), retried with typo tolerance when it
// finds four documents or fewer; the page of hits comes back with snippets whose highlights are
// byte offsets. Synchronous and blocking: callers on the runtime run it on the blocking pool.
// Any number may run at once, beside writes and commits.
#pragma once

#include "ruk/base/result.hpp"
#include "ruk/index/index_error.hpp"
#include "ruk/index/org_index.hpp"
#include "ruk/index/search_query.hpp"

namespace ruk::index {

// Snippets span at most this many bytes of the field's text.
inline constexpr std::size_t kSnippetBytes = 160;

[[nodiscard]] Result<Results, IndexError> run_search(const OrgIndex& index, const SearchQuery& query);

// The best fragment of a text around the words in `words` (folded tokens), with their ranges;
// without any such word, the text's first 160 characters unhighlighted; none for a blank text.
[[nodiscard]] std::optional<Snippet> make_snippet(std::string_view text, const std::vector<std::string>& words);

}  // namespace ruk::index
