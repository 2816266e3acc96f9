// Searching an organisation's index: who may read, filters, ordering, the page window, the typo
// tolerant retry, exclusions through stems, and snippets with byte-offset highlights.
#include <gtest/gtest.h>

#include <xapian.h>

#include "core/store/temp_dir.hpp"
#include "index/index_test_support.hpp"
#include "ruk/index/org_index.hpp"
#include "ruk/index/search.hpp"

namespace ruk::index {
namespace {

using store::testing::TempDir;
using testing::file_document;

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() : index_(*open_generation(dir_.path() / "g1")) {}

  void add(const SearchDocument& doc) { ASSERT_TRUE(index_->upsert_document(doc)); }
  void commit() { ASSERT_TRUE(index_->commit_index()); }

  static SearchQuery query(std::string text, std::vector<std::string> spaces = {"s1"}) {
    SearchQuery q;
    q.text = std::move(text);
    for (auto& space : spaces) q.readers.push_back(Reader{ReaderKind::kWorkspace, std::move(space)});
    q.limit = 20;
    return q;
  }
  Results search(const SearchQuery& q) {
    auto results = run_search(*index_, q);
    EXPECT_TRUE(results) << results.error().message();
    return results ? *results : Results{};
  }
  std::vector<std::string> ids(const SearchQuery& q) {
    std::vector<std::string> out;
    for (const auto& hit : search(q).hits) out.push_back(hit.id);
    return out;
  }

  TempDir dir_;
  std::shared_ptr<OrgIndex> index_;
};

SearchDocument content_document(std::string id, std::string body, std::int64_t updated_at = 1'000) {
  auto doc = file_document(id, "", std::move(body));
  doc.id = "content:" + id;
  doc.kind = DocKind::kFileContent;
  doc.updated_at = updated_at;
  return doc;
}

SearchDocument message_document(std::string id, std::string body) {
  auto doc = file_document(id, "", std::move(body));
  doc.id = "message:c1:" + id;
  doc.kind = DocKind::kMessage;
  doc.entry_id.reset();
  doc.conversation_id = "c1";
  doc.message_id = id;
  doc.author = "u1";
  doc.edited_at = 77;
  return doc;
}

// Only documents one of the caller's readers may read, never trashed ones; no reader finds nothing.
TEST_F(SearchTest, FindsOnlyWhatTheReadersMayReadAndNothingTrashed) {
  add(file_document("f1", "budget plan"));
  add(file_document("f2", "budget plan", "", "s2"));
  auto trashed = file_document("f3", "budget plan");
  trashed.trashed = true;
  add(trashed);
  commit();
  EXPECT_EQ(ids(query("budget")), std::vector<std::string>{"file:f1"});
  EXPECT_EQ(ids(query("budget", {"s2"})), std::vector<std::string>{"file:f2"});
  EXPECT_TRUE(ids(query("budget", {})).empty());
  auto by_user = query("budget", {});
  by_user.readers = {Reader{ReaderKind::kUser, "s1"}};  // same id, another kind of reader
  EXPECT_TRUE(ids(by_user).empty());
}

TEST_F(SearchTest, FiltersByKindSpaceAuthorAndTime) {
  add(file_document("f1", "alpha"));
  add(message_document("m1", "alpha"));
  auto late = content_document("f2", "alpha", 2'000);
  add(late);
  commit();
  auto q = query("alpha");
  q.kinds = {DocKind::kMessage};
  EXPECT_EQ(ids(q), std::vector<std::string>{"message:c1:m1"});
  q = query("alpha");
  q.author = "u1";
  EXPECT_EQ(ids(q), std::vector<std::string>{"message:c1:m1"});
  q = query("alpha");
  q.workspace_id = "s2";
  EXPECT_TRUE(ids(q).empty());
  q = query("alpha");
  q.from = 2'000;
  EXPECT_EQ(ids(q), std::vector<std::string>{"content:f2"});
  q.from.reset();
  q.to = 2'000;  // exclusive
  EXPECT_EQ(ids(q).size(), 2u);
  q.from = 1'000;
  q.to = 1'000;
  EXPECT_TRUE(ids(q).empty());
}

TEST_F(SearchTest, RecentOrdersByLastChangeAndScoresWithIt) {
  add(content_document("a", "report", 300));
  add(content_document("b", "report report report", 100));
  add(content_document("c", "report", 200));
  commit();
  auto q = query("report");
  q.sort = SearchSort::kRecent;
  q.near_workspace = "s9";
  const auto results = search(q);
  ASSERT_EQ(results.hits.size(), 3u);
  EXPECT_EQ(results.hits[0].id, "content:a");
  EXPECT_EQ(results.hits[1].id, "content:c");
  EXPECT_EQ(results.hits[2].id, "content:b");
  EXPECT_EQ(results.hits[0].score, 300.0F);
}

TEST_F(SearchTest, NearSpaceWinsTiesUnderRelevance) {
  add(file_document("f1", "roadmap", "", "s1"));
  add(file_document("f2", "roadmap", "", "s2"));
  commit();
  auto q = query("roadmap", {"s1", "s2"});
  q.near_workspace = "s2";
  EXPECT_EQ(ids(q).front(), "file:f2");
  q.near_workspace = "s1";
  EXPECT_EQ(ids(q).front(), "file:f1");
}

TEST_F(SearchTest, PagesWithMoreOnlyWhenAHitFollows) {
  for (int i = 0; i < 11; ++i) add(file_document("f" + std::to_string(i), "alpha"));
  commit();
  auto q = query("alpha");
  q.limit = 10;
  auto page = search(q);
  EXPECT_EQ(page.hits.size(), 10u);
  EXPECT_TRUE(page.more);
  q.offset = 1;
  page = search(q);
  EXPECT_EQ(page.hits.size(), 10u);
  EXPECT_FALSE(page.more);
  q.offset = 11;
  EXPECT_EQ(search(q), Results{});
  q.offset = UINT64_MAX;  // no window of that size is ever collected
  q.limit = UINT64_MAX;
  EXPECT_EQ(search(q), Results{});
  q.offset = 0;
  q.limit = 0;
  EXPECT_EQ(search(q), Results{});
}

// Four exact hits or fewer: near variants join; five: the query runs as typed.
TEST_F(SearchTest, RetriesWithNearWordsWhenFewDocumentsMatch) {
  add(file_document("near", "plant"));
  for (int i = 0; i < 4; ++i) add(file_document("f" + std::to_string(i), "plan"));
  commit();
  EXPECT_EQ(search(query("plan ")).hits.size(), 5u);
  add(file_document("f4", "plan"));
  add(file_document("b", "Budget 2024"));
  commit();
  const auto exact = ids(query("plan "));
  EXPECT_EQ(exact.size(), 5u);
  EXPECT_EQ(std::count(exact.begin(), exact.end(), "file:near"), 0);
  EXPECT_EQ(ids(query("budgte")), std::vector<std::string>{"file:b"});
  EXPECT_EQ(ids(query("budgte 2024 ")), std::vector<std::string>{"file:b"});
}

TEST_F(SearchTest, PrefixesPhrasesAndExclusions) {
  add(content_document("a", "the annual budget report"));
  add(content_document("b", "report on the old budget"));
  add(content_document("c", "budget old report"));
  commit();
  EXPECT_EQ(ids(query("annu")).size(), 1u);
  EXPECT_TRUE(ids(query("annu ")).empty());
  auto found = ids(query(R"("budget report")"));
  EXPECT_EQ(found, std::vector<std::string>{"content:a"});
  found = ids(query("budget -old"));
  EXPECT_EQ(found, std::vector<std::string>{"content:a"});
  EXPECT_TRUE(ids(query("-budget")).empty());
  EXPECT_TRUE(ids(query("!!!")).empty());
}

// An excluded word also drops documents holding only its stem.
TEST_F(SearchTest, ExclusionsReachStems) {
  add(content_document("a", "weekly report"));
  add(content_document("b", "weekly summary"));
  commit();
  EXPECT_EQ(ids(query("weekly -reports")), std::vector<std::string>{"content:b"});
}

TEST_F(SearchTest, DocumentsInAnotherLanguageMatchThroughTheirStems) {
  auto doc = content_document(
      "de", "Die Berichte der Abteilungen beschreiben die Entwicklung und die Ziele für das kommende Geschäftsjahr.");
  add(doc);
  commit();
  auto q = query("bericht ");
  q.lang = Lang::kDe;
  EXPECT_EQ(ids(q), std::vector<std::string>{"content:de"});
}

TEST_F(SearchTest, SnippetsHighlightExactWordsByByteOffsets) {
  add(file_document("f1", "Budget plan 2024"));
  add(message_document("m1", "Über uns"));
  add(content_document("c1", "the reports were filed late"));
  add(message_document("blank", " "));
  commit();

  auto hit = search(query("plan")).hits.at(0);
  ASSERT_TRUE(hit.snippet);
  EXPECT_EQ(hit.snippet->text, "Budget plan 2024");
  EXPECT_EQ(hit.snippet->highlights, (std::vector<Highlight>{{7, 11}}));

  hit = search(query("uns ")).hits.at(0);
  ASSERT_TRUE(hit.snippet);
  EXPECT_EQ(hit.snippet->text, "Über uns");
  EXPECT_EQ(hit.snippet->highlights, (std::vector<Highlight>{{6, 9}}));
  EXPECT_EQ(hit.kind, DocKind::kMessage);
  EXPECT_EQ(hit.conversation_id, "c1");
  EXPECT_EQ(hit.message_id, "m1");
  EXPECT_EQ(hit.author, "u1");
  EXPECT_EQ(hit.edited_at, 77);

  hit = search(query("reporting ")).hits.at(0);  // found through the stem only
  ASSERT_TRUE(hit.snippet);
  EXPECT_EQ(hit.snippet->text, "the reports were filed late");
  EXPECT_TRUE(hit.snippet->highlights.empty());
}

TEST(Snippets, PickTheBestFragmentOrTheStart) {
  const std::string filler(200, 'x');
  const std::string text = "alpha " + filler + " beta gamma beta";
  const auto best = make_snippet(text, {"beta"});
  ASSERT_TRUE(best);
  EXPECT_EQ(best->text, "beta gamma beta");
  EXPECT_EQ(best->highlights, (std::vector<Highlight>{{0, 4}, {11, 15}}));
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  const auto plain = make_snippet(accents, {"zzz"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text.size(), 320u);  // 160 two-byte characters
  EXPECT_TRUE(plain->highlights.empty());
  EXPECT_FALSE(make_snippet("  \n ", {"x"}));
}

// A stored document without a kind fails the whole search rather than show a broken hit.
TEST_F(SearchTest, ADocumentWithoutAKindIsCorruption) {
  add(file_document("f1", "budget"));
  ASSERT_TRUE(index_->close_writer());
  {
    Xapian::WritableDatabase db(index_->directory().string());
    Xapian::Document doc;
    doc.add_boolean_term("R:ws:s1");
    doc.add_boolean_term("S:active");
    doc.add_posting("T:budget", 1);
    db.add_document(doc);
    db.commit();
  }
  ASSERT_TRUE(index_->upsert_document(file_document("f2", "other")));
  ASSERT_TRUE(index_->commit_index());
  auto results = run_search(*index_, query("budget"));
  ASSERT_FALSE(results);
  EXPECT_EQ(results.error().message(), "the index is corrupt: a document without a kind");
}

}  // namespace
}  // namespace ruk::index
