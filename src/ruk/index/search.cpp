#include "ruk/index/search.hpp"

#include <xapian.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "ruk/base/unicode_text.hpp"
#include "ruk/index/analyzer.hpp"
#include "ruk/index/engine.hpp"
#include "ruk/index/query_text.hpp"
#include "ruk/index/schema.hpp"

namespace ruk::index {

namespace {

using schema::Field;

// When a query finds this many documents or fewer, it is run again with typo tolerance.
constexpr Xapian::doccount kFuzzyThreshold = 4;
// Expansions of one prefix or near word, the most frequent terms kept.
constexpr std::size_t kMaxExpansions = 64;
// Times a search starts again on a reader the engine moved on under it.
constexpr int kReopenAttempts = 3;

std::string term(Field field, std::string_view value) {
  std::string out(schema::prefix(field));
  out.append(value);
  return out;
}

Xapian::Query filter_term(Field field, std::string_view value) { return Xapian::Query(term(field, value)); }

Xapian::Query any_of(std::vector<Xapian::Query> queries) {
  return Xapian::Query(Xapian::Query::OP_OR, queries.begin(), queries.end());
}

Xapian::Query all_of(std::vector<Xapian::Query> queries) {
  return Xapian::Query(Xapian::Query::OP_AND, queries.begin(), queries.end());
}

Xapian::Query with_boost(Xapian::Query query, double boost) {
  if (std::abs(boost - 1.0) <= std::numeric_limits<float>::epsilon()) return query;
  return Xapian::Query(boost, query);
}

// A constant weight for every document of the subquery.
Xapian::Query fixed_weight(double weight, const Xapian::Query& subquery) {
  auto* source = new Xapian::FixedWeightPostingSource(weight);
  return Xapian::Query(Xapian::Query::OP_FILTER, Xapian::Query(source->release()), subquery);
}

// The least distance between the token and any start of the candidate, or above `limit`.
std::size_t prefix_distance(std::string_view token, std::string_view candidate, std::size_t limit) {
  std::size_t best = limit + 1;
  // Starts of the candidate of a length near the token's are the only ones within the limit.
  const std::size_t length = count_code_points(token);
  std::size_t i = 0;
  std::size_t points = 0;
  while (true) {
    if (points + limit >= length && points <= length + limit) best = std::min(best, osa_distance(token, candidate.substr(0, i), limit));
    if (best == 0 || i >= candidate.size() || points > length + limit) break;
    std::size_t next = i + 1;
    while (next < candidate.size() && (static_cast<unsigned char>(candidate[next]) & 0xC0) == 0x80) ++next;
    i = next;
    ++points;
  }
  return best;
}

// Terms of the field within `distance` edits of the token (of a start of them, for prefixes).
Xapian::Query near_terms(const Xapian::Database& db, Field field, std::string_view token, std::size_t distance,
                         bool prefix) {
  const std::string field_prefix(schema::prefix(field));
  std::vector<std::pair<Xapian::doccount, std::string>> found;
  for (auto it = db.allterms_begin(field_prefix); it != db.allterms_end(field_prefix); ++it) {
    const std::string candidate = *it;
    const std::string_view word = std::string_view(candidate).substr(field_prefix.size());
    const std::size_t d = prefix ? prefix_distance(token, word, distance) : osa_distance(token, word, distance);
    if (d <= distance) found.emplace_back(it.get_termfreq(), candidate);
  }
  if (found.size() > kMaxExpansions) {
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    found.resize(kMaxExpansions);
  }
  std::vector<std::string> terms;
  for (auto& [frequency, t] : found) terms.push_back(std::move(t));
  return Xapian::Query(Xapian::Query::OP_SYNONYM, terms.begin(), terms.end());
}

struct TermRow {
  Field field;
  double boost;
  bool stemmed;
};

class QueryBuilder {
 public:
  QueryBuilder(const Xapian::Database& db, const SearchQuery& query) : db_(db), query_(query), stemmer_(query.lang) {}

  // The query of one word, or none when it has no token.
  std::optional<Xapian::Query> term_clause(std::string_view word, bool prefix, bool fuzzy) {
    const auto folded = folded_tokens(word);
    if (folded.empty()) return std::nullopt;
    std::vector<std::string> plain;
    std::vector<std::string> stemmed;
    for (const auto& token : folded) {
      plain.push_back(token.text);
      stemmed.push_back(stemmer_.stem(token.text));
    }
    const TermRow rows[] = {
        {Field::kTitle, 3.0, false},
        {Field::kPath, 1.5, false},
        {Field::kBody, 1.0, false},
        {schema::stemmed_title(query_.lang), 3.0, true},
        {schema::stemmed_body(query_.lang), 1.0, true},
    };
    std::vector<Xapian::Query> alternatives;
    for (const auto& row : rows) {
      const auto& tokens = row.stemmed ? stemmed : plain;
      std::vector<Xapian::Query> required;
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        required.push_back(token_query(row, tokens[i], prefix && i + 1 == tokens.size(), fuzzy));
      }
      alternatives.push_back(with_boost(all_of(std::move(required)), row.boost));
    }
    return any_of(std::move(alternatives));
  }

  std::optional<Xapian::Query> phrase_clause(std::string_view phrase) {
    const auto tokens = folded_words(phrase);
    if (tokens.empty()) return std::nullopt;
    std::vector<Xapian::Query> fields;
    for (const Field field : {Field::kTitle, Field::kPath, Field::kBody}) {
      if (tokens.size() == 1) {
        fields.emplace_back(term(field, tokens.front()));
        continue;
      }
      std::vector<std::string> terms;
      for (const auto& token : tokens) terms.push_back(term(field, token));
      fields.emplace_back(Xapian::Query::OP_PHRASE, terms.begin(), terms.end(), terms.size());
    }
    return any_of(std::move(fields));
  }

 private:
  Xapian::Query token_query(const TermRow& row, const std::string& token, bool prefix, bool fuzzy) {
    const std::string exact = term(row.field, token);
    if (row.stemmed) return Xapian::Query(exact);
    const std::size_t distance = max_edit_distance(token);
    if (prefix) {
      if (fuzzy && distance > 0) return near_terms(db_, row.field, token, distance, true);
      return Xapian::Query(Xapian::Query::OP_WILDCARD, exact, kMaxExpansions, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
    }
    if (fuzzy && distance > 0)
      return Xapian::Query(Xapian::Query::OP_OR, Xapian::Query(exact), near_terms(db_, row.field, token, distance, false));
    return Xapian::Query(exact);
  }

  const Xapian::Database& db_;
  const SearchQuery& query_;
  Stemmer stemmer_;
};

// The whole query, or none when the text has no word or phrase to look for.
std::optional<Xapian::Query> build_search_query(const Xapian::Database& db, const SearchQuery& query,
                                                const ParsedQuery& parsed, bool fuzzy) {
  QueryBuilder builder(db, query);
  std::vector<Xapian::Query> wanted;
  for (std::size_t i = 0; i < parsed.terms.size(); ++i) {
    const bool prefix = parsed.prefix_last && i + 1 == parsed.terms.size();
    if (auto clause = builder.term_clause(parsed.terms[i], prefix, fuzzy)) wanted.push_back(std::move(*clause));
  }
  for (const auto& phrase : parsed.phrases)
    if (auto clause = builder.phrase_clause(phrase)) wanted.push_back(std::move(*clause));
  if (wanted.empty()) return std::nullopt;

  std::vector<Xapian::Query> readers;
  for (const auto& reader : query.readers) readers.push_back(filter_term(Field::kReaders, reader_term(reader)));
  std::vector<Xapian::Query> filters{any_of(std::move(readers))};
  if (!query.kinds.empty()) {
    std::vector<Xapian::Query> kinds;
    for (const auto kind : query.kinds) kinds.push_back(filter_term(Field::kKind, doc_kind_name(kind)));
    filters.push_back(any_of(std::move(kinds)));
  }
  if (query.workspace_id) filters.push_back(filter_term(Field::kWorkspaceId, *query.workspace_id));
  if (query.author) filters.push_back(filter_term(Field::kAuthor, *query.author));
  if (query.to && *query.to == std::numeric_limits<std::int64_t>::min()) {
    filters.push_back(Xapian::Query::MatchNothing);
  } else if (query.from && query.to) {
    filters.emplace_back(Xapian::Query::OP_VALUE_RANGE, schema::kUpdatedAtSlot, schema::sortable(*query.from),
                         schema::sortable(*query.to - 1));
  } else if (query.from) {
    filters.emplace_back(Xapian::Query::OP_VALUE_GE, schema::kUpdatedAtSlot, schema::sortable(*query.from));
  } else if (query.to) {
    filters.emplace_back(Xapian::Query::OP_VALUE_LE, schema::kUpdatedAtSlot, schema::sortable(*query.to - 1));
  }

  std::vector<Xapian::Query> excluded{filter_term(Field::kStatus, "trashed")};
  for (const auto& word : parsed.negated)
    if (auto clause = builder.term_clause(word, false, false)) excluded.push_back(std::move(*clause));

  Xapian::Query result(Xapian::Query::OP_FILTER, all_of(std::move(wanted)), all_of(std::move(filters)));
  result = Xapian::Query(Xapian::Query::OP_AND_NOT, result, any_of(std::move(excluded)));
  if (query.near_workspace) {
    result = Xapian::Query(Xapian::Query::OP_AND_MAYBE, result,
                           fixed_weight(1.5, filter_term(Field::kWorkspaceId, *query.near_workspace)));
  }
  return result;
}

// The words whose occurrences a snippet highlights: the exact tokens of the terms and phrases.
std::vector<std::string> highlight_words(const ParsedQuery& parsed) {
  std::vector<std::string> words;
  for (const auto& text : parsed.terms)
    for (auto& word : folded_words(text)) words.push_back(std::move(word));
  for (const auto& text : parsed.phrases)
    for (auto& word : folded_words(text)) words.push_back(std::move(word));
  return words;
}

Result<Hit, IndexError> hit_of(const Xapian::Document& doc, double weight, SearchSort sort,
                               const std::vector<std::string>& words) {
  const auto stored = schema::decode_stored(doc.get_data());
  const auto kind_name = stored.text(Field::kKind);
  const auto kind = kind_name ? parse_doc_kind(*kind_name) : std::nullopt;
  if (!kind) return fail(IndexError::corrupt("a document without a kind"));
  Hit hit;
  hit.id = stored.text(Field::kId).value_or("");
  hit.kind = *kind;
  hit.workspace_id = stored.text(Field::kWorkspaceId).value_or("");
  hit.entry_id = stored.text(Field::kEntryId);
  hit.conversation_id = stored.text(Field::kConversationId);
  hit.message_id = stored.text(Field::kMessageId);
  hit.author = stored.text(Field::kAuthor);
  hit.title = stored.text(Field::kTitle).value_or("");
  hit.path = stored.text(Field::kPath).value_or("");
  hit.updated_at = stored.i64(Field::kUpdatedAt).value_or(0);
  hit.edited_at = stored.i64(Field::kEditedAt);
  hit.revision = stored.u64(Field::kRevision).value_or(0);
  if (sort == SearchSort::kRecent) {
    const auto value = schema::from_sortable(doc.get_value(schema::kUpdatedAtSlot));
    hit.score = value ? static_cast<float>(*value) : 0.0F;
  } else {
    hit.score = static_cast<float>(weight);
  }
  const bool body_snippet = *kind == DocKind::kFileContent || *kind == DocKind::kMessage;
  const auto snippet_text = stored.text(body_snippet ? Field::kBody : Field::kTitle);
  if (snippet_text) hit.snippet = make_snippet(*snippet_text, words);
  return hit;
}

Result<Results, IndexError> search_once(const Xapian::Database& db, const SearchQuery& query) {
  const ParsedQuery parsed = parse_query_text(query.text);
  auto built = build_search_query(db, query, parsed, false);
  if (!built) return Results{};
  Xapian::Enquire enquire(db);
  enquire.set_query(*built);
  if (enquire.get_mset(0, kFuzzyThreshold + 1).size() <= kFuzzyThreshold) {
    // The near query holds every exact match as well, so it only adds hits.
    if (auto near = build_search_query(db, query, parsed, true)) enquire.set_query(*near);
  }
  if (query.sort == SearchSort::kRecent) enquire.set_sort_by_value(schema::kUpdatedAtSlot, true);

  // No page lies beyond the documents there are, so the window never outgrows the index.
  const Xapian::doccount documents = db.get_doccount();
  if (query.offset >= documents) return Results{};
  const auto limit = static_cast<Xapian::doccount>(std::min<std::uint64_t>(query.limit, documents));
  const Xapian::MSet page = enquire.get_mset(static_cast<Xapian::doccount>(query.offset), limit + 1);

  Results results;
  results.more = page.size() > limit;
  const auto words = highlight_words(parsed);
  for (auto it = page.begin(); it != page.end() && results.hits.size() < limit; ++it) {
    results.hits.push_back(RUK_TRY(hit_of(it.get_document(), it.get_weight(), query.sort, words)));
  }
  return results;
}

}  // namespace

std::optional<Snippet> make_snippet(std::string_view text, const std::vector<std::string>& words) {
  const std::unordered_set<std::string> wanted(words.begin(), words.end());
  struct Fragment {
    std::size_t start = 0;
    std::size_t stop = 0;
    std::size_t score = 0;
    std::vector<Highlight> highlights;
  };
  Fragment best;
  Fragment current;
  bool started = false;
  for (const auto& token : folded_tokens(text)) {
    if (!started || token.end - current.start > kSnippetBytes) {
      if (current.score > best.score) best = std::move(current);
      current = Fragment{token.start, token.start, 0, {}};
      started = true;
    }
    current.stop = token.end;
    if (wanted.contains(token.text)) {
      ++current.score;
      current.highlights.push_back({token.start, token.end});
    }
  }
  if (current.score > best.score) best = std::move(current);
  if (best.score > 0) {
    Snippet snippet{std::string(text.substr(best.start, best.stop - best.start)), {}};
    for (const auto& h : best.highlights) snippet.highlights.push_back({h.start - best.start, h.end - best.start});
    return snippet;
  }
  std::string prefix = first_code_points(text, kSnippetBytes);
  if (trim_unicode_whitespace(prefix).empty()) return std::nullopt;
  return Snippet{std::move(prefix), {}};
}

Result<Results, IndexError> run_search(const OrgIndex& index, const SearchQuery& query) {
  if (query.readers.empty() || query.limit == 0) return Results{};
  auto searcher = RUK_TRY(index.searcher());
  for (int attempt = 1;; ++attempt) {
    try {
      return search_once(searcher.database(), query);
    } catch (const Xapian::DatabaseModifiedError& e) {
      if (attempt >= kReopenAttempts) return fail(engine_error(e));
      RUK_CHECK(searcher.reopen());
    } catch (const Xapian::Error& e) {
      return fail(engine_error(e));
    }
  }
}

}  // namespace ruk::index
