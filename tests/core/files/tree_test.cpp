// Folder chains, file resolution, shared items, folder creation and folder listings.
#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "ruk/base/page_cursor.hpp"
#include "ruk/core/files/folders.hpp"
#include "ruk/core/files/listings.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files::testing {
namespace {

class Tree : public FileFixture {
 protected:
  FileResult<Folder> folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    return create_folder(service(), caller_, std::string(kOrg), std::string(kSpace), parent, name);
  }
  // A chain of nested folders; answers the deepest one's id.
  std::string nest(int depth) {
    std::optional<std::string> parent;
    for (int i = 0; i < depth; ++i) {
      auto f = folder("level" + std::to_string(i), parent);
      EXPECT_TRUE(f) << f.error().code;
      parent = f->id;
    }
    return *parent;
  }
  void trash_folder(const std::string& id) {
    auto f = files().get_folder(std::string(kOrg), std::string(kSpace), id).value().value();
    f.status = store::FileStatus::kTrashed;
    const std::vector<store::FileChange> changes{store::file_change::PutFolder{f},
                                                 store::file_change::DeleteEntry{listing_row_for_folder(f)}};
    ASSERT_TRUE(files().apply_file_change(changes, {}));
  }
  FileResult<EntryList> list(EntryListQuery query = {}) {
    return list_entries(service(), caller_, std::string(kOrg), std::string(kSpace), query);
  }
  static std::vector<std::string> names(const EntryList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.items) out.push_back(e.name);
    return out;
  }
};

TEST_F(Tree, FoldersNestThirtyTwoDeep) {
  const auto deepest = nest(32);
  auto chain = require_folder(service(), std::string(kOrg), std::string(kSpace), deepest);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->size(), 32u);
  EXPECT_EQ(chain->front().name, "level0");
  auto too_deep = folder("level32", deepest);
  EXPECT_EQ(too_deep.error().code, "too_deep");
  EXPECT_EQ(too_deep.error().message, "folders nest at most 32 levels deep");
  EXPECT_TRUE(require_folder(service(), std::string(kOrg), std::string(kSpace), "root")->empty());

  // A chain deeper than the limit (written past the checks) is an internal error for the folder
  // and simply missing for a file in it.
  auto deeper = files().get_folder(std::string(kOrg), std::string(kSpace), deepest).value().value();
  deeper.id = "d33";
  deeper.parent_id = deepest;
  ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutFolder{deeper}}, {}));
  EXPECT_EQ(require_folder(service(), std::string(kOrg), std::string(kSpace), "d33").error().status, 500);
  store::FileRecord file;
  file.organisation_id = std::string(kOrg);
  file.workspace_id = std::string(kSpace);
  file.id = "deep-file";
  file.parent_id = "d33";
  ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutFile{file}}, {}));
  EXPECT_EQ(require_file(service(), std::string(kOrg), std::string(kSpace), "deep-file").error().message,
            "file not found");
}

// Guards that a busy store while reading a file's folders is answered as busy (a 503 worth a
// retry), not as a missing file.
TEST_F(Tree, AStoreFailureInTheFolderChainIsNotAMissingFile) {
  auto docs = folder("Docs");
  ASSERT_TRUE(docs);
  auto file = upload("a.txt", {"x"}, docs->id);
  ASSERT_TRUE(file);
  struct BusyFolders final : store::FileStore {
    std::shared_ptr<store::FileStore> inner;
    store::StoreResult<std::optional<store::FileRecord>> get_file(const std::string& o, const std::string& s,
                                                                  const std::string& f) override {
      return inner->get_file(o, s, f);
    }
    store::StoreResult<std::optional<store::FolderRecord>> get_folder(const std::string&, const std::string&,
                                                                      const std::string&) override {
      return fail(store::StoreError::transient("database is locked"));
    }
  };
  auto busy = std::make_shared<BusyFolders>();
  busy->inner = service().stores.file_store;
  service().stores.file_store = busy;
  auto failed = require_file(service(), std::string(kOrg), std::string(kSpace), file->id);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().store);
  EXPECT_TRUE(failed.error().store->is_transient());
}

TEST_F(Tree, TrashedFoldersHideWhatTheyHold) {
  auto docs = folder("Docs");
  ASSERT_TRUE(docs);
  auto inner = folder("Inner", docs->id);
  auto file = upload("a.txt", {"x"}, docs->id);
  ASSERT_TRUE(inner && file);
  trash_folder(docs->id);
  EXPECT_EQ(require_folder(service(), std::string(kOrg), std::string(kSpace), inner->id).error().message,
            "folder not found");
  EXPECT_EQ(resolve_readable_file(service(), caller_, std::string(kOrg), std::string(kSpace), file->id).error().message,
            "file not found");
}

TEST_F(Tree, FolderCreationRefusesBadNamesParentsAndTakenNames) {
  auto docs = folder("Docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->revision, 1u);
  EXPECT_EQ(docs->source, "ruk");
  EXPECT_EQ(docs->created_at, docs->updated_at);
  EXPECT_EQ(docs->path.back().name, "Docs");
  auto again = folder("docs");
  EXPECT_EQ(again.error().code, "name_taken");
  EXPECT_EQ(again.error().details->at("existing_id").as_string(), docs->id);
  ASSERT_TRUE(upload("notes", {"x"}));
  EXPECT_EQ(folder("NOTES").error().code, "name_taken");
  EXPECT_EQ(folder("..").error().code, "invalid_name");
  EXPECT_EQ(folder("x", std::string("missing")).error().message, "folder not found");
  guard_->access.rights.write = false;
  EXPECT_EQ(folder("y").error().code, "forbidden");
}

// Keyset pages by name never repeat or skip; other orders page by offset over the sorted folder.
TEST_F(Tree, ListingsPageByNameAndSortOtherwise) {
  ASSERT_TRUE(folder("zeta"));
  ASSERT_TRUE(upload("b.txt", {"12345"}));
  ASSERT_TRUE(upload("a.txt", {"1"}));
  clock_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(upload("c.txt", {"123"}));

  auto all = list();
  ASSERT_TRUE(all);
  EXPECT_EQ(names(*all), (std::vector<std::string>{"zeta", "a.txt", "b.txt", "c.txt"}));
  EXPECT_FALSE(all->next_cursor);
  EXPECT_FALSE(all->parent);
  ASSERT_EQ(all->path.size(), 1u);

  EntryListQuery paged;
  paged.limit = 3;
  auto first = list(paged);
  ASSERT_TRUE(first && first->next_cursor);
  paged.cursor = first->next_cursor;
  auto second = list(paged);
  EXPECT_EQ(names(*second), std::vector<std::string>{"c.txt"});
  EXPECT_FALSE(second->next_cursor);

  EntryListQuery by_size;
  by_size.sort = EntrySort::kSize;
  by_size.order = SortOrder::kDesc;
  by_size.limit = 2;
  auto sized = list(by_size);
  EXPECT_EQ(names(*sized), (std::vector<std::string>{"zeta", "b.txt"}));
  EXPECT_EQ(decode_cursor_key(*sized->next_cursor), "o:2");
  by_size.cursor = sized->next_cursor;
  EXPECT_EQ(names(*list(by_size)), (std::vector<std::string>{"c.txt", "a.txt"}));

  EntryListQuery by_time;
  by_time.sort = EntrySort::kUpdatedAt;
  by_time.order = SortOrder::kDesc;
  EXPECT_EQ(names(*list(by_time)).at(1), "c.txt");
}

TEST_F(Tree, ListingQueriesAreChecked) {
  ASSERT_TRUE(upload("a.txt", {"1"}));
  struct Case {
    std::optional<std::uint32_t> limit;
    std::optional<std::string> cursor_key;
    std::optional<EntrySort> sort;
    std::optional<std::string> error;  // the message, or none when accepted
  };
  const std::vector<Case> cases = {
      {200, std::nullopt, std::nullopt, std::nullopt},
      {0, std::nullopt, std::nullopt, "limit must be between 1 and 200"},
      {201, std::nullopt, std::nullopt, "limit must be between 1 and 200"},
      {std::nullopt, "o:1", std::nullopt, "invalid cursor"},
      {std::nullopt, R"({"kind":1,"name_key":"a","id":"b"})", EntrySort::kSize, "invalid cursor"},
      {std::nullopt, "o:", EntrySort::kSize, "invalid cursor"},
      {std::nullopt, "o:+", EntrySort::kSize, "invalid cursor"},
      {std::nullopt, "o:-1", EntrySort::kSize, "invalid cursor"},
      {std::nullopt, "o:+1", EntrySort::kSize, std::nullopt},
      {std::nullopt, "o:99", EntrySort::kSize, std::nullopt},
  };
  for (const auto& c : cases) {
    EntryListQuery q;
    q.limit = c.limit;
    q.sort = c.sort;
    if (c.cursor_key) q.cursor = encode_cursor_key(*c.cursor_key);
    auto result = list(q);
    if (c.error) {
      ASSERT_FALSE(result) << c.cursor_key.value_or("");
      EXPECT_EQ(result.error().message, *c.error);
    } else {
      EXPECT_TRUE(result) << c.cursor_key.value_or("");
    }
  }
  EntryListQuery empty_cursor;
  empty_cursor.cursor = "";
  EXPECT_TRUE(list(empty_cursor));
  EntryListQuery junk;
  junk.cursor = "@@";
  EXPECT_EQ(list(junk).error().message, "invalid cursor");
}

TEST_F(Tree, LargeFoldersSortOnlyByName) {
  std::vector<store::FileChange> rows;
  for (int i = 0; i < 5001; ++i) {
    store::EntryRow row;
    row.organisation_id = std::string(kOrg);
    row.workspace_id = std::string(kSpace);
    row.parent_id = "root";
    row.kind = store::EntryKind::kFile;
    row.id = "f" + std::to_string(i);
    row.name = row.id;
    row.name_key = row.id;
    rows.push_back(store::file_change::PutEntry{row});
  }
  ASSERT_TRUE(files().apply_file_change(rows, {}));
  EntryListQuery desc;
  desc.order = SortOrder::kDesc;
  EXPECT_EQ(list(desc).error().code, "sort_unavailable");
  EXPECT_TRUE(list());
}

// A caller who reaches the space through shared items sees them alone, shared files of unshared
// folders at the root, and nothing else of the space.
TEST_F(Tree, SharedItemsListOnlyWhatWasShared) {
  auto shared = folder("Shared");
  auto hidden = folder("Hidden");
  ASSERT_TRUE(shared && hidden);
  auto inside = upload("in.txt", {"x"}, shared->id);
  auto loose = upload("loose.txt", {"x"}, hidden->id);
  auto trashed = upload("gone.txt", {"x"});
  ASSERT_TRUE(inside && loose && trashed);
  auto gone = stored_file(trashed->id);
  gone.status = store::FileStatus::kTrashed;
  ASSERT_TRUE(files().apply_file_change(std::vector<store::FileChange>{store::file_change::PutFile{gone}}, {}));

  guard_->reach_through("c1", false);
  guard_->exposed["c1"] = {{shared->id, store::EntryKind::kFolder},
                           {inside->id, store::EntryKind::kFile},
                           {loose->id, store::EntryKind::kFile},
                           {trashed->id, store::EntryKind::kFile}};
  EntryListQuery query;
  query.limit = 1;  // plays no part here
  auto root = list(query);
  ASSERT_TRUE(root);
  EXPECT_EQ(names(*root), (std::vector<std::string>{"Shared", "loose.txt"}));
  EXPECT_FALSE(root->next_cursor);
  query.parent_id = shared->id;
  auto in_shared = list(query);
  EXPECT_EQ(names(*in_shared), std::vector<std::string>{"in.txt"});
  EXPECT_EQ(in_shared->path.size(), 2u);
  query.parent_id = hidden->id;
  EXPECT_EQ(list(query).error().message, "folder not found");

  // Reads follow the same reach: an item outside it does not exist for this caller.
  auto other = upload("other.txt", {"x"});
  ASSERT_FALSE(other);  // the caller may not write
  guard_->reached.insert({"c1", inside->id});
  EXPECT_TRUE(resolve_readable_file(service(), caller_, std::string(kOrg), std::string(kSpace), inside->id));
  EXPECT_EQ(resolve_readable_file(service(), caller_, std::string(kOrg), std::string(kSpace), loose->id).error().message,
            "file not found");
}

TEST_F(Tree, ReachCoveringTheSpaceTrimsOnlyWriteCapabilities) {
  auto file = upload("a.txt", {"x"});
  ASSERT_TRUE(file);
  guard_->reach_through("c1", true, /*covers=*/true);
  auto resolved = resolve_readable_file(service(), caller_, std::string(kOrg), std::string(kSpace), file->id);
  ASSERT_TRUE(resolved);
  EXPECT_FALSE(resolved->view.capabilities.write);
  EXPECT_FALSE(resolved->view.capabilities.restore_version);
  EXPECT_TRUE(resolved->view.capabilities.rename);
  EXPECT_TRUE(resolved->view.capabilities.download);
  EXPECT_EQ(resolve_readable_file(service(), caller_, std::string(kOrg), std::string(kSpace), "ext.m.x").error().message,
            "file not found");
}

}  // namespace
}  // namespace ruk::files::testing
