// Search across spaces: the request's checks, every hit judged again against the stores, paging
// through the index's ranking, and highlights in UTF-16 code units.
#include <deque>

#include "core/search/search_fixture.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/search/space_search.hpp"
#include "ruk/core/store/conversation_store.hpp"

namespace ruk::search {
namespace {

using testing::kOrg;
using testing::kSpace;

const std::string kOrgId(kOrg);

class SpaceSearchTest : public testing::SearchFixture {
 protected:
  SpaceSearchTest() {
    searcher_.caller.user.id = "u1";
    searcher_.caller.user.organisation_id = kOrgId;
    join("u1", std::string(kSpace));
    services_.spaces.stores = stores_;
    services_.spaces.clock = std::shared_ptr<const Clock>(&system_clock(), [](const Clock*) {});
    services_.indexer = std::make_shared<LocalSearchIndex>(registry_);
  }

  void join(const std::string& user, const std::string& space) {
    store::WorkspaceMemberRecord member;
    member.organisation_id = kOrgId;
    member.workspace_id = space;
    member.user_id = user;
    ASSERT_TRUE(stores_.workspace_store->put_member(std::span(&member, 1), {}, {}));
  }

  void index_files(std::initializer_list<std::string> ids, const std::string& space = std::string(kSpace)) {
    for (const auto& id : ids) ASSERT_TRUE(index_file(stores_, *org_index(), kOrgId, space, id));
    ASSERT_TRUE(org_index()->commit_index());
  }

  domain::SpaceResult<SearchResults> search(std::string q, SearchParams params = {}) {
    params.q = std::move(q);
    return search_across_spaces(services_, searcher_, kOrgId, params, index::Lang::kEn);
  }

  std::vector<std::string> found_ids(std::string q) {
    std::vector<std::string> ids;
    const auto page = search(std::move(q)).value();
    for (const auto& item : page.items)
      ids.push_back(std::string(index::doc_kind_name(item.kind)) + ":" + item.id);
    return ids;
  }

  Searcher searcher_;
  SearchServices services_;
};

std::string refusal_text(const domain::SpaceError& error) {
  if (const auto* invalid = error.as<domain::InvalidInput>())
    return "422 " + invalid->field + " " + invalid->reason + " " + invalid->message;
  if (const auto* refusal = error.as<domain::Refusal>())
    return std::to_string(refusal->status) + " " + refusal->code + " " + refusal->message;
  return "other";
}

// Guards the request's checks: lengths in characters, blank texts, limits, kinds and key scopes.
TEST_F(SpaceSearchTest, RequestChecksAnswerTheirOwnRefusals) {
  using events::ApiScope;
  struct Case {
    std::string q;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> kinds;
    std::optional<std::vector<ApiScope>> scopes;
    std::string refusal;  // empty: accepted
  };
  std::string emoji200;
  for (int i = 0; i < 200; ++i) emoji200 += "\xF0\x9F\x98\x80";
  const std::string length = "422 q length q must have 1-200 characters";
  const std::string kinds = "422 kinds unknown kinds lists file, folder, file_content, conversation or message";
  const Case cases[] = {
      {emoji200, {}, {}, {}, ""},
      {emoji200 + "a", {}, {}, {}, length},
      {"   ", {}, {}, {}, length},
      {"  " + std::string(200, 'a') + "  ", {}, {}, {}, ""},
      {"a", 0, {}, {}, "422 limit range limit must be 1-50"},
      {"a", 51, {}, {}, "422 limit range limit must be 1-50"},
      {"a", 50, " ", {}, ""},
      {"a", {}, "file,,folder", {}, kinds},
      {"a", {}, "file,", {}, kinds},
      {"a", {}, "File", {}, kinds},
      {"a", {}, " file , message ", {}, ""},
      {"a", {}, {}, std::vector{ApiScope::files_write}, ""},
      {"a", {}, "message", std::vector{ApiScope::files_write}, "403 insufficient_scope search needs files:read or conversations:read"},
  };
  for (const auto& c : cases) {
    SearchParams params;
    params.limit = c.limit;
    params.kinds = c.kinds;
    searcher_.key_scopes = c.scopes;
    auto answer = search(c.q, params);
    EXPECT_EQ(answer ? "" : refusal_text(answer.error()), c.refusal) << c.q.substr(0, 20) << " " << c.kinds.value_or("");
  }
}

// Guards that a key's scopes narrow the kinds it may search, keeping the request's order.
TEST(SearchKinds, KeyScopesKeepOnlyTheKindsTheyAllow) {
  using events::ApiScope;
  using index::DocKind;
  EXPECT_EQ(kinds_for_scopes({}, std::vector{ApiScope::files_write}).value(),
            (std::vector{DocKind::kFile, DocKind::kFolder, DocKind::kFileContent}));
  EXPECT_EQ(kinds_for_scopes({DocKind::kMessage, DocKind::kFile, DocKind::kMessage},
                             std::vector{ApiScope::conversations_read})
                .value(),
            (std::vector{DocKind::kMessage, DocKind::kMessage}));
  EXPECT_EQ(kinds_for_scopes({}, std::nullopt).value(), std::vector<DocKind>{});
}

// Guards the index's hits being judged again: a renamed, trashed or moved-out-of-reach file never
// shows, nor content of a version no longer served, nor a space the caller is not in.
TEST_F(SpaceSearchTest, EveryHitIsJudgedAgainstTheStores) {
  add_folder("d1", "root", "Reports");
  add_file(FileSpec("f1", "budget 2026.txt").in("d1").with_text("the quarterly budget in numbers"));
  add_file(FileSpec("f2", "budget draft.txt"));
  add_space("space-2", "Other");
  add_file([] {
    FileSpec spec("f3", "budget elsewhere.txt");
    spec.space = "space-2";
    return spec;
  }());
  index_files({"f1", "f2"});
  index_files({"f3"}, "space-2");
  ASSERT_TRUE(index_folder(stores_, *org_index(), kOrgId, std::string(kSpace), "d1"));
  ASSERT_TRUE(org_index()->commit_index());

  EXPECT_EQ(found_ids("budget").size(), 3U);  // two names and one content; never the other space

  // Renamed, then trashed, behind the index's back.
  add_file(FileSpec("f2", "plans.txt"));
  add_file(FileSpec("f1", "budget 2026.txt").in("d1").with_text("the quarterly budget in numbers").in_trash());
  EXPECT_EQ(found_ids("budget"), std::vector<std::string>{});
  EXPECT_EQ(found_ids("reports"), std::vector<std::string>{"folder:d1"});
}

// Guards typo tolerance and exclusions reaching the answer.
TEST_F(SpaceSearchTest, TyposAreForgivenAndExclusionsFindNothing) {
  add_file(FileSpec("f1", "budget.txt"));
  index_files({"f1"});
  EXPECT_EQ(found_ids("budgte"), std::vector<std::string>{"file:f1"});
  EXPECT_EQ(found_ids("-budget"), std::vector<std::string>{});
}

// Guards that only a conversation's owner finds it, and only while its title still matches.
TEST_F(SpaceSearchTest, ConversationsShowToTheirOwnerWhileTheTitleMatches) {
  store::ConversationRecord conversation;
  conversation.id = "c1";
  conversation.organisation_id = kOrgId;
  conversation.user_id = "u2";
  conversation.title = "budget talk";
  conversation.workspace_id = std::string(kSpace);
  ASSERT_TRUE(stores_.conversation_store->insert_conversation(conversation));
  index::SearchDocument doc;
  doc.id = "conversation:c1";
  doc.kind = index::DocKind::kConversation;
  doc.workspace_id = std::string(kSpace);
  doc.conversation_id = "c1";
  doc.title = "budget talk";
  doc.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
  ASSERT_TRUE(org_index()->upsert_document(doc));
  ASSERT_TRUE(org_index()->commit_index());

  EXPECT_EQ(found_ids("budget"), std::vector<std::string>{});
  searcher_.caller.user.id = "u2";
  join("u2", std::string(kSpace));
  EXPECT_EQ(found_ids("budget"), std::vector<std::string>{"conversation:c1"});
}

// An index whose answers are given: each search takes the next, and the windows asked are kept.
class ScriptedIndex final : public SearchIndexer {
 public:
  explicit ScriptedIndex(std::deque<index::Results> answers) : answers_(std::move(answers)) {}
  Result<index::Results, std::string> search(const std::string&, const index::SearchQuery& query) const override {
    windows.emplace_back(query.offset, query.limit);
    if (answers_.empty()) return fail(std::string("no more answers"));
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;

 private:
  mutable std::deque<index::Results> answers_;
};

index::Results hits(std::initializer_list<std::string> files, bool more) {
  index::Results results;
  for (const auto& id : files) {
    index::Hit hit;
    hit.id = "file:" + id;
    hit.kind = index::DocKind::kFile;
    hit.workspace_id = std::string(kSpace);
    hit.entry_id = id;
    results.hits.push_back(hit);
  }
  results.more = more;
  return results;
}

// Guards paging: batches of twice the page, dropped hits still consumed, a cursor only while
// something may follow, and an index failure on a later batch failing the whole search.
TEST_F(SpaceSearchTest, PagesWalkTheRankingInBatches) {
  for (const char* id : {"a", "b", "c"}) add_file(FileSpec(id, std::string("plan ") + id + ".txt"));
  struct Case {
    std::deque<index::Results> answers;
    std::uint32_t limit;
    std::vector<std::string> ids;
    std::optional<std::uint64_t> next;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
  };
  const Case cases[] = {
      // Filled exactly by the last hits of an answer without more: no cursor.
      {{hits({"a", "b"}, false)}, 2, {"a", "b"}, std::nullopt, {{5, 4}}},
      // Filled before the answer's end: a cursor at what was used up.
      {{hits({"a", "b", "c"}, false)}, 2, {"a", "b"}, 7, {{5, 4}}},
      // Dropped hits (gone files) are consumed and the index is asked again while it has more.
      {{hits({"x", "y"}, true), hits({"z"}, true), hits({"c"}, false)}, 1, {"c"}, std::nullopt, {{5, 2}, {7, 2}, {8, 2}}},
      // Everything dropped: asked until no more, an empty page without cursor.
      {{hits({"x"}, true), hits({"y"}, false)}, 1, {}, std::nullopt, {{5, 2}, {6, 2}}},
  };
  for (const auto& c : cases) {
    auto index = std::make_shared<ScriptedIndex>(c.answers);
    services_.indexer = index;
    SearchParams params;
    params.q = "plan";
    params.limit = c.limit;
    params.position = 5;
    auto page = search_across_spaces(services_, searcher_, kOrgId, params, index::Lang::kEn).value();
    std::vector<std::string> ids;
    for (const auto& item : page.items) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(page.next_position, c.next);
    EXPECT_EQ(index->windows, c.windows);
  }

  services_.indexer = std::make_shared<ScriptedIndex>(std::deque{hits({"x"}, true)});
  SearchParams one;
  one.limit = 1;
  auto failed = search("plan", one);
  ASSERT_FALSE(failed);
  EXPECT_EQ(refusal_text(failed.error()), "503 search_unavailable " + std::string(kSearchUnavailable));
}

// Guards a content hit: the place is the current one, the version the served one, and the
// index's byte highlights become UTF-16 code units (an emoji counts two).
TEST_F(SpaceSearchTest, ContentHitsCarryThePlaceTheVersionAndUtf16Highlights) {
  add_folder("d1", "root", "Reports");
  add_file(FileSpec("f1", "notes.txt").in("d1"));
  index::Results answer;
  index::Hit hit;
  hit.id = "content:f1";
  hit.kind = index::DocKind::kFileContent;
  hit.workspace_id = std::string(kSpace);
  hit.entry_id = "f1";
  hit.revision = 1;
  hit.snippet = index::Snippet{"\xF0\x9F\x98\x80 budget", {{5, 11}}};
  answer.hits = {hit};
  hit.revision = 2;  // indexed from a version no longer served
  answer.hits.push_back(hit);
  services_.indexer = std::make_shared<ScriptedIndex>(std::deque{answer});

  const auto items = search("budget").value().items;
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].path, "Team / Reports");
  EXPECT_EQ(items[0].version, 1);
  ASSERT_TRUE(items[0].snippet);
  EXPECT_EQ(items[0].snippet->highlights, (std::vector<SearchHighlight>{{3, 9}}));
}

// Guards the agent's search: only the chat's space, a filter on another space answering an empty
// page without checks, and conversations only when open to their space (even for their owner).
TEST_F(SpaceSearchTest, TheAgentSearchesTheChatsSpaceAndOpenConversations) {
  add_space("space-2", "Other");
  join("u1", "space-2");
  add_file(FileSpec("f1", "budget.txt"));
  add_file([] {
    FileSpec spec("f2", "budget other.txt");
    spec.space = "space-2";
    return spec;
  }());
  index_files({"f1"});
  index_files({"f2"}, "space-2");
  store::ConversationRecord conversation;
  conversation.id = "c1";
  conversation.organisation_id = kOrgId;
  conversation.user_id = "u1";
  conversation.title = "budget talk";
  conversation.workspace_id = std::string(kSpace);
  conversation.visibility = "private";
  ASSERT_TRUE(stores_.conversation_store->insert_conversation(conversation));
  index::SearchDocument doc;
  doc.id = "conversation:c1";
  doc.kind = index::DocKind::kConversation;
  doc.workspace_id = std::string(kSpace);
  doc.conversation_id = "c1";
  doc.title = "budget talk";
  doc.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
  ASSERT_TRUE(org_index()->upsert_document(doc));
  ASSERT_TRUE(org_index()->commit_index());

  SearchParams params;
  params.q = "budget";
  auto ids = [&](const SearchParams& p) {
    std::vector<std::string> out;
    const auto page = agent_space_search(services_, searcher_, kOrgId, std::string(kSpace), p).value();
    for (const auto& item : page.items) out.push_back(item.id);
    return out;
  };
  EXPECT_EQ(ids(params), std::vector<std::string>{"f1"});  // not the other space, not the private chat
  SearchParams elsewhere;
  elsewhere.workspace_id = "space-2";  // and an empty q, never checked
  EXPECT_EQ(ids(elsewhere), std::vector<std::string>{});
}

// Guards the byte-to-UTF-16 conversion at its edges, and the message fingerprint's byte order.
TEST(SearchOffsets, ByteOffsetsBecomeUtf16Units) {
  const std::string text = "\xF0\x9F\x98\x80" "a\xC3\xA9z";  // emoji, a, e-acute, z
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {{0, 0}, {4, 2}, {5, 3}, {6, 0}, {7, 4}, {8, 5}, {99, 5}, {2, 0}};
  for (auto [bytes, units] : cases) EXPECT_EQ(utf16_offset(text, bytes), units) << bytes;
  // SHA-256("abc") begins ba 78 16 bf 8f 01 cf ea.
  EXPECT_EQ(text_fingerprint("abc"), 0xba7816bf8f01cfeaULL);
}

}  // namespace
}  // namespace ruk::search
