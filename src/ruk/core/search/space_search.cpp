#include "ruk/core/search/space_search.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/index/query_text.hpp"

namespace ruk::search {

namespace {

using domain::SpaceError;
using domain::SpaceResult;

constexpr std::uint32_t kDefaultLimit = 20;
constexpr std::uint32_t kMaxLimit = 50;
constexpr std::size_t kMaxQueryChars = 200;

SpaceError unavailable() { return SpaceError::refused(503, "search_unavailable", std::string(kSearchUnavailable)); }

bool has_scope(const std::vector<events::ApiScope>& scopes, events::ApiScope a, events::ApiScope b) {
  return std::ranges::find(scopes, a) != scopes.end() || std::ranges::find(scopes, b) != scopes.end();
}

bool kind_allowed(index::DocKind kind, const std::vector<events::ApiScope>& scopes) {
  using events::ApiScope;
  switch (kind) {
    case index::DocKind::kFile:
    case index::DocKind::kFolder:
    case index::DocKind::kFileContent:
      return has_scope(scopes, ApiScope::files_read, ApiScope::files_write);
    case index::DocKind::kConversation:
    case index::DocKind::kMessage:
      return has_scope(scopes, ApiScope::conversations_read, ApiScope::conversations_write);
  }
  return false;
}

// What one request remembers while it walks the hits; dropped with the request.
struct SearchCaches {
  // Space id to its name when the caller may open it, none when not.
  std::map<std::string, std::optional<std::string>> spaces;
  // Conversation id to its record when the caller may open it, none when not.
  std::map<std::string, std::optional<store::ConversationRecord>> conversations;
};

// The one walk over the hits of a request.
class HitJudge {
 public:
  HitJudge(const SearchServices& services, const Searcher& searcher, const std::string& organisation_id,
           const SearchScope& scope, const index::SearchQuery& query)
      : services_(services), searcher_(searcher), organisation_id_(organisation_id), scope_(scope), query_(query) {}

  // The item a hit becomes, or none when it is dropped; an error fails the search.
  SpaceResult<std::optional<SearchResult>> judge(const index::Hit& hit) {
    const auto space_name = RUK_TRY(space_access(hit.workspace_id));
    if (!space_name) return std::optional<SearchResult>();
    switch (hit.kind) {
      case index::DocKind::kFolder:
        return folder_item(hit, *space_name);
      case index::DocKind::kFile:
      case index::DocKind::kFileContent:
        return file_item(hit, *space_name);
      case index::DocKind::kConversation:
        return conversation_item(hit);
      case index::DocKind::kMessage:
        // A message is shown only once its current text is checked against what was indexed,
        // which needs the conversation's message reading; until then none is shown.
        return std::optional<SearchResult>();
    }
    return std::optional<SearchResult>();
  }

 private:
  const store::Stores& stores() const { return services_.spaces.stores; }

  SpaceResult<std::optional<std::string>> space_access(const std::string& space_id) {
    if (auto cached = caches_.spaces.find(space_id); cached != caches_.spaces.end()) return cached->second;
    auto access = domain::require_space_access(services_.spaces, searcher_.caller, organisation_id_, space_id,
                                               domain::SpaceAccess::kReadContent);
    std::optional<std::string> name;
    if (access) {
      name = access->space.name;
    } else if (!refused_by_status(access.error())) {
      return fail(std::move(access).error());
    }
    caches_.spaces.emplace(space_id, name);
    return name;
  }

  // A refusal the caller gets for this space (4xx) hides its hits; anything else fails the search.
  static bool refused_by_status(const SpaceError& error) {
    if (error.as<domain::NotFound>() || error.as<domain::InvalidInput>()) return true;
    if (const auto* refusal = error.as<domain::Refusal>()) return refusal->status >= 400 && refusal->status < 500;
    return false;
  }

  bool matches(const std::vector<std::string>& texts) const { return index::query_matches(query_, texts); }

  SpaceResult<std::optional<SearchResult>> folder_item(const index::Hit& hit, const std::string& space_name) {
    if (!hit.entry_id) return std::optional<SearchResult>();
    auto chain = folder_ancestors(stores(), organisation_id_, hit.workspace_id, *hit.entry_id);
    if (!chain || !*chain || (*chain)->empty() || !all_active(**chain)) return std::optional<SearchResult>();
    const store::FolderRecord& folder = (*chain)->back();
    std::string path = space_name;
    for (std::size_t i = 0; i + 1 < (*chain)->size(); ++i) path += " / " + (**chain)[i].name;
    if (!matches({folder.name, path})) return std::optional<SearchResult>();
    SearchResult item;
    item.kind = hit.kind;
    item.id = folder.id;
    item.workspace_id = hit.workspace_id;
    item.title = folder.name;
    item.path = std::move(path);
    item.author = folder.created_by;
    item.updated_at = folder.updated_at;
    return std::optional<SearchResult>(std::move(item));
  }

  SpaceResult<std::optional<SearchResult>> file_item(const index::Hit& hit, const std::string& space_name) {
    if (!hit.entry_id) return std::optional<SearchResult>();
    auto file = stores().file_store->get_file(organisation_id_, hit.workspace_id, *hit.entry_id);
    if (!file || !*file || (*file)->status != store::FileStatus::kActive || (*file)->trashed_at)
      return std::optional<SearchResult>();
    auto chain = folder_ancestors(stores(), organisation_id_, hit.workspace_id, (*file)->parent_id);
    if (!chain || !*chain || !all_active(**chain)) return std::optional<SearchResult>();
    std::string path = space_name;
    for (const auto& folder : **chain) path += " / " + folder.name;

    SearchResult item;
    item.kind = hit.kind;
    item.id = (*file)->id;
    item.workspace_id = hit.workspace_id;
    item.title = (*file)->name;
    item.author = (*file)->created_by;
    item.updated_at = (*file)->updated_at;
    if (hit.kind == index::DocKind::kFile) {
      if (!matches({(*file)->name, path})) return std::optional<SearchResult>();
    } else {
      // Content indexed from another version than the one served is stale.
      const auto served = (*file)->served_version;
      if (!served || static_cast<std::uint64_t>(*served) != hit.revision) return std::optional<SearchResult>();
      item.version = *served;
      if (hit.snippet) item.snippet = converted_snippet(*hit.snippet);
    }
    item.path = std::move(path);
    return std::optional<SearchResult>(std::move(item));
  }

  SpaceResult<std::optional<SearchResult>> conversation_item(const index::Hit& hit) {
    if (!hit.conversation_id) return std::optional<SearchResult>();
    const auto conversation = RUK_TRY(visible_conversation(*hit.conversation_id));
    if (!conversation || conversation->workspace_id != hit.workspace_id) return std::optional<SearchResult>();
    if (!matches({conversation->title})) return std::optional<SearchResult>();
    SearchResult item;
    item.kind = hit.kind;
    item.id = conversation->id;
    item.workspace_id = hit.workspace_id;
    item.conversation_id = conversation->id;
    item.title = conversation->title;
    item.updated_at = conversation->last_message_at.value_or(conversation->updated_at);
    return std::optional<SearchResult>(std::move(item));
  }

  // The conversation when the caller may open it. Only its owner is let in for now: the wider
  // rules (space-open and channel conversations, participants) belong to the conversations area,
  // and an unknown rule must hide a hit rather than show it.
  SpaceResult<std::optional<store::ConversationRecord>> visible_conversation(const std::string& id) {
    if (auto cached = caches_.conversations.find(id); cached != caches_.conversations.end()) return cached->second;
    auto record = RUK_TRY(domain::from_store(stores().conversation_store->get_conversation(organisation_id_, id)));
    std::optional<store::ConversationRecord> visible;
    if (record && !(scope_.open_conversations_only && record->visibility != "workspace") &&
        record->user_id == searcher_.caller.user_id())
      visible = std::move(record);
    caches_.conversations.emplace(id, visible);
    return visible;
  }

  static bool all_active(const std::vector<store::FolderRecord>& chain) {
    return std::ranges::all_of(chain, [](const store::FolderRecord& folder) {
      return folder.status == store::FileStatus::kActive && !folder.trashed_at;
    });
  }

  static SearchSnippet converted_snippet(const index::Snippet& snippet) {
    SearchSnippet converted{snippet.text, {}};
    for (const auto& highlight : snippet.highlights)
      converted.highlights.push_back(
          {utf16_offset(snippet.text, highlight.start), utf16_offset(snippet.text, highlight.end)});
    return converted;
  }

  const SearchServices& services_;
  const Searcher& searcher_;
  const std::string& organisation_id_;
  const SearchScope& scope_;
  const index::SearchQuery& query_;
  SearchCaches caches_;
};

}  // namespace

SpaceResult<void> check_search_text(std::string_view q) {
  const std::string_view trimmed = trim_unicode_whitespace(q);
  if (trimmed.empty() || count_code_points(trimmed) > kMaxQueryChars)
    return fail(SpaceError::invalid("q", "length", "q must have 1-200 characters"));
  return {};
}

SpaceResult<std::uint32_t> check_search_limit(std::optional<std::uint32_t> limit) {
  if (!limit) return kDefaultLimit;
  if (*limit < 1 || *limit > kMaxLimit) return fail(SpaceError::invalid("limit", "range", "limit must be 1-50"));
  return *limit;
}

SpaceResult<std::vector<index::DocKind>> parse_search_kinds(const std::optional<std::string>& kinds) {
  std::vector<index::DocKind> parsed;
  if (!kinds || trim_unicode_whitespace(*kinds).empty()) return parsed;
  std::string_view rest = *kinds;
  while (true) {
    const auto comma = rest.find(',');
    const auto kind = index::parse_doc_kind(trim_unicode_whitespace(rest.substr(0, comma)));
    if (!kind)
      return fail(SpaceError::invalid("kinds", "unknown",
                                      "kinds lists file, folder, file_content, conversation or message"));
    parsed.push_back(*kind);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return parsed;
}

SpaceResult<std::vector<index::DocKind>> kinds_for_scopes(
    std::vector<index::DocKind> kinds, const std::optional<std::vector<events::ApiScope>>& key_scopes) {
  if (!key_scopes) return kinds;
  std::vector<index::DocKind> allowed;
  if (kinds.empty()) {
    for (auto kind : index::kDocKinds)
      if (kind_allowed(kind, *key_scopes)) allowed.push_back(kind);
  } else {
    for (auto kind : kinds)
      if (kind_allowed(kind, *key_scopes)) allowed.push_back(kind);
  }
  if (allowed.empty())
    return fail(SpaceError::refused(403, "insufficient_scope", "search needs files:read or conversations:read"));
  return allowed;
}

std::uint32_t utf16_offset(std::string_view text, std::uint64_t byte_offset) {
  if (byte_offset >= text.size()) byte_offset = text.size();
  else if ((static_cast<unsigned char>(text[byte_offset]) & 0xC0U) == 0x80U) return 0;  // inside a character
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < byte_offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0U) == 0x80U) continue;
    units += byte >= 0xF0U ? 2 : 1;
  }
  return units;
}

std::uint64_t text_fingerprint(std::string_view text) {
  const Sha256Digest digest = sha256(text);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8U) | digest[i];
  return value;
}

SpaceResult<std::vector<index::Reader>> caller_search_readers(const SearchServices& services,
                                                              const Searcher& searcher,
                                                              const std::string& organisation_id) {
  if (!services.indexer) return fail(unavailable());
  const store::Stores& stores = services.spaces.stores;
  const std::string& user_id = searcher.caller.user_id();
  const auto memberships =
      RUK_TRY(domain::from_store(stores.workspace_store->list_user_memberships(organisation_id, user_id)));
  const bool person = !searcher.key_scopes;
  std::vector<index::Reader> readers;
  for (const auto& membership : memberships) {
    readers.push_back({index::ReaderKind::kWorkspace, membership.workspace_id});
    if (!person) continue;
    const auto channels = RUK_TRY(
        domain::from_store(stores.channel_store->list_user_channels(organisation_id, membership.workspace_id, user_id)));
    for (const auto& channel : channels) readers.push_back({index::ReaderKind::kChannel, channel});
  }
  // Spaces reached through space connections join here once the space graph answers reach.
  readers.push_back({person ? index::ReaderKind::kUser : index::ReaderKind::kServiceIdentity, user_id});
  return readers;
}

SpaceResult<SearchResults> run_search(const SearchServices& services, const Searcher& searcher,
                                      const std::string& organisation_id, const SearchScope& scope,
                                      const SearchParams& params, index::Lang lang) {
  if (!services.indexer) return fail(unavailable());
  RUK_CHECK(check_search_text(params.q));
  const std::uint32_t limit = RUK_TRY(check_search_limit(params.limit));
  auto kinds = RUK_TRY(parse_search_kinds(params.kinds));
  kinds = RUK_TRY(kinds_for_scopes(std::move(kinds), searcher.key_scopes));

  index::SearchQuery query;
  query.text = params.q;
  query.readers = scope.readers;
  query.kinds = std::move(kinds);
  query.workspace_id = params.workspace_id;
  query.author = params.author;
  if (params.from) query.from = params.from->unix_seconds();
  if (params.to) query.to = params.to->unix_seconds();
  query.sort = params.sort;
  query.near_workspace = params.near_workspace_id;
  query.lang = lang;
  query.offset = params.position;
  query.limit = std::uint64_t{limit} * 2;

  HitJudge judge(services, searcher, organisation_id, scope, query);
  SearchResults page;
  std::uint64_t consumed = params.position;
  while (true) {
    auto batch = services.indexer->search(organisation_id, query);
    if (!batch) return fail(unavailable());
    for (const auto& hit : batch->hits) {
      ++consumed;
      if (auto item = RUK_TRY(judge.judge(hit))) page.items.push_back(std::move(*item));
      if (page.items.size() == limit) break;
    }
    const bool full = page.items.size() == limit;
    if (!full && batch->more) {
      query.offset = consumed;
      continue;
    }
    // A full page leads on while the index has more or this batch still holds unread hits; the
    // sum is taken with care so that a position near the top of the range never wraps.
    const std::uint64_t batch_end = query.offset > std::numeric_limits<std::uint64_t>::max() - batch->hits.size()
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : query.offset + batch->hits.size();
    if (full && (batch->more || consumed < batch_end)) page.next_position = consumed;
    return page;
  }
}

SpaceResult<SearchResults> search_across_spaces(const SearchServices& services, const Searcher& searcher,
                                                const std::string& organisation_id, const SearchParams& params,
                                                index::Lang lang) {
  SearchScope scope{RUK_TRY(caller_search_readers(services, searcher, organisation_id)), false};
  return run_search(services, searcher, organisation_id, scope, params, lang);
}

SpaceResult<SearchResults> agent_space_search(const SearchServices& services, const Searcher& searcher,
                                              const std::string& organisation_id, const std::string& space_id,
                                              const SearchParams& params) {
  SearchScope scope{{index::Reader{index::ReaderKind::kWorkspace, space_id}}, true};
  if (params.workspace_id && *params.workspace_id != space_id) return SearchResults{};
  auto lang = organisation_search_lang(services.spaces.stores, organisation_id);
  if (!lang) {
    if (lang.error().kind != IndexingError::Kind::kStore) return fail(SpaceError::internal(lang.error().message));
    return fail(SpaceError::from_store(lang.error().transient ? store::StoreError::transient(lang.error().message)
                                                              : store::StoreError::backend(lang.error().message)));
  }
  return run_search(services, searcher, organisation_id, scope, params, *lang);
}

}  // namespace ruk::search
