// The documents of files and folders: their place, their stored text, trash and lost folders.
#include <set>

#include "core/search/search_fixture.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/index/search.hpp"

namespace ruk::search {
namespace {

using testing::kOrg;
using testing::kSpace;

class FileDocumentsTest : public testing::SearchFixture {
 protected:
  std::vector<index::Hit> find(std::string text) {
    auto org = org_index();
    EXPECT_TRUE(org->commit_index());
    index::SearchQuery query;
    query.text = std::move(text);
    query.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
    query.limit = 50;
    return index::run_search(*org, query).value().hits;
  }
  void index_file(const std::string& id) {
    ASSERT_TRUE(search::index_file(stores_, *org_index(), std::string(kOrg), std::string(kSpace), id));
  }
};

TEST_F(FileDocumentsTest, AFileIsFoundByItsNameWhereItLies) {
  add_folder("a", "root", "Alpha");
  add_folder("b", "a", "Beta");
  add_file(FileSpec("f1", "budget.txt").in("b"));
  add_file(FileSpec("f2", "budget-root.txt"));
  index_file("f1");
  index_file("f2");
  const auto hits = find("budget");
  ASSERT_EQ(hits.size(), 2u);
  std::map<std::string, std::string> paths;
  for (const auto& hit : hits) paths[hit.id] = hit.path;
  EXPECT_EQ(paths["file:f1"], "Team / Alpha / Beta");
  EXPECT_EQ(paths["file:f2"], "Team");
  EXPECT_EQ(hits[0].updated_at, 946'684'800);
  EXPECT_EQ(hits[0].author, "u1");
  EXPECT_EQ(hits[0].revision, 1u);
}

TEST_F(FileDocumentsTest, StoredTextOfTheServedVersionBecomesTheContentDocument) {
  add_file(FileSpec("f1", "notes.txt"));
  index_file("f1");
  EXPECT_TRUE(find("quarterly").empty());
  ASSERT_TRUE(stores_.file_store->put_search_text(std::string(kOrg), "f1", "f1-v1", "quarterly numbers"));
  index_file("f1");
  const auto hits = find("quarterly");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, "content:f1");
  EXPECT_EQ(hits[0].kind, index::DocKind::kFileContent);
  EXPECT_EQ(hits[0].title, "");
  EXPECT_EQ(hits[0].path, "");
  EXPECT_EQ(hits[0].revision, 1u);  // the served version's number
  EXPECT_EQ(hits[0].entry_id, "f1");
}

TEST_F(FileDocumentsTest, WithoutAServedVersionAnEarlierContentDocumentGoes) {
  add_file(FileSpec("f1", "draft.txt").unserved());
  index::SearchDocument earlier;
  earlier.id = "content:f1";
  earlier.kind = index::DocKind::kFileContent;
  earlier.workspace_id = kSpace;
  earlier.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
  earlier.body = "secret words";
  ASSERT_TRUE(org_index()->upsert_document(earlier));
  EXPECT_EQ(find("secret").size(), 1u);
  index_file("f1");
  EXPECT_TRUE(find("secret").empty());
  EXPECT_EQ(find("draft").size(), 1u);
}

// A file whose folder was deleted underneath it lies nowhere: it counts as trashed.
TEST_F(FileDocumentsTest, FilesInLostFoldersAndTrashedFilesAreNeverFound) {
  add_file(FileSpec("f1", "orphan.txt").in("gone"));
  add_file(FileSpec("f2", "binned.txt").in_trash());
  index_file("f1");
  index_file("f2");
  EXPECT_TRUE(find("orphan").empty());
  EXPECT_TRUE(find("binned").empty());
  // A file that is gone leaves nothing behind, and that is no error.
  index_file("nothing-here");
}

TEST_F(FileDocumentsTest, FolderTreesAreWalkedAndIndexed) {
  add_folder("a", "root", "Accounts");
  add_folder("b", "a", "Accounts 2024");
  add_file(FileSpec("f1", "q1 report.txt").in("b"));
  const auto tree = collect_folder_tree(stores_, std::string(kOrg), std::string(kSpace), "root");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), 3u);
  ASSERT_TRUE(index_folder_tree(stores_, *org_index(), std::string(kOrg), std::string(kSpace), "root"));
  std::multiset<index::DocKind> kinds;
  for (const auto& hit : find("accounts")) kinds.insert(hit.kind);  // the file by its path
  EXPECT_EQ(kinds, (std::multiset<index::DocKind>{index::DocKind::kFile, index::DocKind::kFolder, index::DocKind::kFolder}));
}

// Counts the pages a walk asks for.
class CountingFiles final : public store::FileStore {
 public:
  explicit CountingFiles(std::shared_ptr<store::FileStore> inner) : inner_(std::move(inner)) {}
  store::StoreResult<std::vector<store::EntryRow>> list_children(const std::string& o, const std::string& w,
                                                                 const std::string& p,
                                                                 const std::optional<store::ListingKey>& after,
                                                                 std::uint64_t limit) override {
    ++pages;
    return inner_->list_children(o, w, p, after, limit);
  }
  int pages = 0;

 private:
  std::shared_ptr<store::FileStore> inner_;
};

TEST_F(FileDocumentsTest, AFolderOfExactlyAPageIsListedWithTwoRequests) {
  add_folder("full", "root", "Full");
  for (int i = 0; i < 500; ++i) add_file(FileSpec("f" + std::to_string(i), "n" + std::to_string(i)).in("full"));
  auto counting = std::make_shared<CountingFiles>(stores_.file_store);
  auto stores = stores_;
  stores.file_store = counting;
  const auto tree = collect_folder_tree(stores, std::string(kOrg), std::string(kSpace), "full");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), 500u);
  EXPECT_EQ(counting->pages, 2);
}

TEST_F(FileDocumentsTest, FolderChainsDeeperThanThirtyTwoFail) {
  std::string parent = "root";
  for (int i = 0; i < 33; ++i) {
    add_folder("d" + std::to_string(i), parent, "level");
    parent = "d" + std::to_string(i);
  }
  const auto chain = folder_ancestors(stores_, std::string(kOrg), std::string(kSpace), parent);
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.error().message, "folder chain of d32 is deeper than 32");
  EXPECT_TRUE(folder_ancestors(stores_, std::string(kOrg), std::string(kSpace), "d31").value()->size() == 32u);
}

}  // namespace
}  // namespace ruk::search
