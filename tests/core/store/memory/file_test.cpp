// The file tree: listings, word search, app manifests, versions, claims, the change batch, trash,
// search texts and pending objects.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/state/file_state.hpp"
#include "ruk/core/store/memory/text_keys.hpp"

namespace ruk::store::memory::testing {
namespace {

namespace fc = file_change;

EntryRow row(std::string parent, EntryKind kind, std::string name_key, std::string id, std::string space = "w",
             std::string org = "o") {
  EntryRow r;
  r.organisation_id = std::move(org);
  r.workspace_id = std::move(space);
  r.parent_id = std::move(parent);
  r.kind = kind;
  r.name_key = std::move(name_key);
  r.id = std::move(id);
  return r;
}

FileRecord file(std::string id) {
  FileRecord f;
  f.organisation_id = "o";
  f.workspace_id = "w";
  f.id = std::move(id);
  return f;
}

FileVersionRecord version(std::string file_id, std::int32_t n, std::string org = "o") {
  FileVersionRecord v;
  v.organisation_id = std::move(org);
  v.file_id = std::move(file_id);
  v.version = n;
  return v;
}

class FileTest : public MemoryStoreTest {
 protected:
  FileStore& files() { return *stores.file_store; }
  void apply(std::vector<FileChange> changes, std::vector<OutboxEvent> events = {}) {
    ASSERT_TRUE(files().apply_file_change(changes, events));
  }
  std::vector<std::string> child_ids(const std::optional<ListingKey>& after, std::uint64_t limit) {
    std::vector<std::string> ids;
    const auto listed = files().list_children("o", "w", "root", after, limit);
    for (const auto& r : *listed) ids.push_back(r.id);
    return ids;
  }
};

// Folders come before files within a parent; pages continue strictly after a position.
TEST_F(FileTest, ChildrenListFoldersFirstAndPage) {
  apply({fc::PutEntry{row("root", EntryKind::kFile, "0.txt", "f1")}, fc::PutEntry{row("root", EntryKind::kFolder, "b", "d2")},
         fc::PutEntry{row("root", EntryKind::kFolder, "a", "d1")}, fc::PutEntry{row("other", EntryKind::kFolder, "a", "x")},
         fc::PutEntry{row("root", EntryKind::kFolder, "a", "y", "w2")}});
  EXPECT_EQ(child_ids(std::nullopt, 2), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(child_ids(ListingKey{"b", "d2", EntryKind::kFolder}, 2), std::vector<std::string>{"f1"});
  EXPECT_EQ(child_ids(ListingKey{"a", "d1", EntryKind::kFolder}, 5), (std::vector<std::string>{"d2", "f1"}));
  EXPECT_TRUE(child_ids(std::nullopt, 0).empty());

  apply({fc::DeleteEntry{row("root", EntryKind::kFile, "renamed", "f1")}});  // another key: nothing goes
  EXPECT_EQ(child_ids(std::nullopt, 5).size(), 3u);
  auto replaced = row("root", EntryKind::kFile, "0.txt", "f1");
  replaced.name = "new";
  apply({fc::PutEntry{replaced}});
  EXPECT_EQ(files().list_children("o", "w", "root", std::nullopt, 5)->back().name, "new");
}

TEST(HasWordPrefix, MatchesWordStartsOnly) {
  const std::string long_word(40, 'a');
  struct Case {
    std::string name_key, query;
    bool match;
  } cases[] = {
      {"q3-report (final).pdf", "rep", true}, {"q3-report (final).pdf", "port", false},
      {"q3-report (final).pdf", "report-final", false}, {"notes.pdf", "pdf", true},
      {"pdfs and more", "pdf", true},           {"mypdf.txt", "pdf", false},
      {"anything", "", false},                  {long_word, std::string(32, 'a'), true},
      {long_word, std::string(33, 'a'), false}, {"caf\xC3\xA9 menu", "caf\xC3\xA9", true},
      {"a\xE2\x80\x83" "b", "b", true},  // an em space separates words
      {"Report", "report", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_word_prefix(c.name_key, c.query), c.match) << c.name_key << " / " << c.query;
}

// Word search covers the space under every parent, sorts by name key and id, and pages by them.
TEST_F(FileTest, EntryKeysSearchTheWholeSpace) {
  apply({fc::PutEntry{row("root", EntryKind::kFile, "notes.pdf", "f2")}, fc::PutEntry{row("d1", EntryKind::kFile, "notes.pdf", "f2")},
         fc::PutEntry{row("root", EntryKind::kFile, "a.pdf", "f1")}, fc::PutEntry{row("root", EntryKind::kFile, "mypdf", "f3")},
         fc::PutEntry{row("root", EntryKind::kFile, "b.pdf", "f9", "w2")}});
  auto keys = *files().list_entry_keys("o", "w", "pdf", std::nullopt, 10);
  std::vector<std::string> ids;
  for (const auto& k : keys) ids.push_back(k.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"f1", "f2", "f2"}));
  EXPECT_TRUE(files().list_entry_keys("o", "w", "pdf", ListingKey{"notes.pdf", "f2", EntryKind::kFolder}, 10)->empty());
  EXPECT_EQ(files().list_entry_keys("o", "w", "pdf", ListingKey{"a.pdf", "f1", EntryKind::kFile}, 1)->size(), 1u);
}

// App manifests: files only, longer than the suffix, each entry once, per organisation.
TEST_F(FileTest, AppManifestsByFixedSuffix) {
  apply({fc::PutEntry{row("root", EntryKind::kFile, "crm.ruk-app.toml", "f1")},
         fc::PutEntry{row("d1", EntryKind::kFile, "crm.ruk-app.toml", "f1")},
         fc::PutEntry{row("root", EntryKind::kFile, "crm.ruk-app.toml", "f2", "w2")},
         fc::PutEntry{row("root", EntryKind::kFolder, "tools.ruk-app.toml", "d9")},
         fc::PutEntry{row("root", EntryKind::kFile, ".ruk-app.toml", "f3")},
         fc::PutEntry{row("root", EntryKind::kFile, "app.toml", "f4")},
         fc::PutEntry{row("root", EntryKind::kFile, "crm.ruk-app.toml", "f5", "w", "o2")}});
  EXPECT_EQ(*files().find_entries_by_suffix("o", std::nullopt, 10), (std::vector<SpaceFile>{{"w", "f1"}, {"w2", "f2"}}));
  EXPECT_EQ(*files().find_entries_by_suffix("o", SpaceFile{"w", "f1"}, 10), (std::vector<SpaceFile>{{"w2", "f2"}}));
}

// Versions newest first below `before`; other organisations' versions of the same file id never show.
TEST_F(FileTest, VersionsNewestFirst) {
  std::vector<FileChange> changes;
  for (int n = 1; n <= 5; ++n) changes.push_back(fc::PutVersion{version("f", n)});
  changes.push_back(fc::PutVersion{version("f", 9, "o2")});
  apply(changes);
  auto numbers = [&](std::optional<std::int32_t> before, std::uint64_t limit) {
    std::vector<std::int32_t> out;
    const auto listed = files().list_file_versions("o", "f", before, limit);
    for (const auto& v : *listed) out.push_back(v.version);
    return out;
  };
  EXPECT_EQ(numbers(3, 10), (std::vector<std::int32_t>{2, 1}));
  EXPECT_TRUE(numbers(1, 10).empty());
  EXPECT_EQ(numbers(std::nullopt, 2), (std::vector<std::int32_t>{5, 4}));
}

// Name claims: holder rule, kind follows the holder, release by holder only, keys per parent.
TEST_F(FileTest, NameClaims) {
  NameClaim claim{"o", "w", "root", "report", "e1", EntryKind::kFile};
  EXPECT_FALSE(*files().claim_name(claim));
  auto other = claim;
  other.entry_id = "e2";
  EXPECT_EQ(*files().claim_name(other), (std::pair<std::string, EntryKind>{"e1", EntryKind::kFile}));
  auto as_folder = claim;
  as_folder.kind = EntryKind::kFolder;
  EXPECT_FALSE(*files().claim_name(as_folder));
  EXPECT_EQ(files().claim_name(other)->value().second, EntryKind::kFolder);
  auto elsewhere = other;
  elsewhere.parent_id = "d1";
  EXPECT_FALSE(*files().claim_name(elsewhere));
  ASSERT_TRUE(files().release_name(other));
  EXPECT_TRUE(files().claim_name(other)->has_value());
  ASSERT_TRUE(files().release_name(claim));
  EXPECT_FALSE(*files().claim_name(other));
}

// Version claims keep the first claimer; deleting the file removes its versions and claims only.
TEST_F(FileTest, VersionClaimsAndFileDeletion) {
  EXPECT_TRUE(*files().claim_version("o", "f", 2, "A"));
  EXPECT_TRUE(*files().claim_version("o", "f", 2, "A"));
  EXPECT_FALSE(*files().claim_version("o", "f", 2, "B"));
  ASSERT_TRUE(files().release_version("o", "f", 2, "B"));
  EXPECT_FALSE(*files().claim_version("o", "f", 2, "B"));
  ASSERT_TRUE(files().release_version("o", "f", 2, "A"));
  EXPECT_TRUE(*files().claim_version("o", "f", 2, "B"));

  EXPECT_TRUE(*files().claim_version("o", "g", 1, "G"));
  apply({fc::PutFile{file("f")}, fc::PutVersion{version("f", 1)}, fc::PutVersion{version("f", 3)},
         fc::PutVersion{version("g", 1)}, fc::PutEntry{row("root", EntryKind::kFile, "f", "f")}});
  ASSERT_TRUE(files().put_search_text("o", "f", "v1", "text"));
  apply({fc::DeleteFile{"o", "w", "f"}});
  EXPECT_FALSE(*files().get_file("o", "w", "f"));
  EXPECT_TRUE(files().list_file_versions("o", "f", std::nullopt, 10)->empty());
  EXPECT_TRUE(*files().claim_version("o", "f", 2, "C"));
  EXPECT_FALSE(*files().claim_version("o", "g", 1, "X"));
  EXPECT_EQ(files().list_file_versions("o", "g", std::nullopt, 10)->size(), 1u);
  EXPECT_EQ(child_ids(std::nullopt, 10), std::vector<std::string>{"f"});
  EXPECT_TRUE(files().get_search_text("o", "f", "v1")->has_value());
}

// The served version is kept by re-stores and only rises; events come with the batch.
TEST_F(FileTest, ServedVersionOnlyRises) {
  auto carrying = file("f");
  carrying.served_version = 9;
  apply({fc::ServeVersion{"o", "w", "f", "v1", 1}, fc::PutFile{carrying}});
  EXPECT_FALSE((*files().get_file("o", "w", "f"))->served_version);
  apply({fc::ServeVersion{"o", "w", "f", "v5", 5}, fc::PutFile{carrying}});
  EXPECT_EQ((*files().get_file("o", "w", "f"))->served_version, 5);
  apply({fc::ServeVersion{"o", "w", "f", "v3", 3}});
  apply({fc::ServeVersion{"o", "w", "f", "v7", 7}, fc::ServeVersion{"o", "w", "f", "other", 7}});
  auto served = **files().get_file("o", "w", "f");
  EXPECT_EQ(served.served_version, 7);
  EXPECT_EQ(served.served_version_id, "v7");

  OutboxEvent e1, e2;
  e1.id = "e1";
  e2.id = "e2";
  apply({}, {e1, e2});
  store->locked([](LockedStore& held) { EXPECT_EQ(held.outbox().events.size(), 2u); });
  ConnectionWrite write{"o", "w", "origin", "f", at_ms(1), EntryKind::kFile};
  auto later = write;
  later.written_at = at_ms(2);
  apply({fc::PutConnectionWrite{write}, fc::PutConnectionWrite{later}});
  store->area<FileState>().locked([&](FileState& s) {
    ASSERT_EQ(s.connection_writes.size(), 1u);
    EXPECT_EQ(s.connection_writes.begin()->second, later);
  });
}

TrashRecord trashed(std::string id, std::int64_t at, std::int64_t purge_ms = 0, std::string space = "w") {
  TrashRecord t;
  t.organisation_id = "o";
  t.workspace_id = std::move(space);
  t.id = std::move(id);
  t.trashed_at = at_ms(at);
  t.purge_after = at_ms(purge_ms);
  return t;
}

// Trash pages newest first, ties by id; due entries by the UTC day of purge_after.
TEST_F(FileTest, TrashPagesAndDueDays) {
  const std::int64_t ten = 36'000'000, eleven = 39'600'000;
  const std::int64_t day2_2330 = 86'400'000 + 84'600'000;
  apply({fc::PutTrash{trashed("b", ten, day2_2330)}, fc::PutTrash{trashed("a", ten)}, fc::PutTrash{trashed("c", eleven)},
         fc::PutTrash{trashed("z", 1, day2_2330, "w0")}});
  auto ids = [&](std::optional<TrashPosition> after, std::uint64_t limit) {
    std::vector<std::string> out;
    const auto listed = files().list_trash("o", "w", after, limit);
    for (const auto& t : *listed) out.push_back(t.id);
    return out;
  };
  EXPECT_EQ(ids(std::nullopt, 10), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(ids(std::nullopt, 2), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(ids(TrashPosition{at_ms(ten), "a"}, 2), std::vector<std::string>{"b"});
  EXPECT_TRUE(ids(TrashPosition{at_ms(ten), "b"}, 10).empty());

  auto due = *files().list_trash_due(CalendarDay::of(at_ms(86'400'000)));
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].id, "b");
  EXPECT_EQ(due[1].workspace_id, "w0");
  EXPECT_TRUE(files().list_trash_due(CalendarDay::of(at_ms(2 * 86'400'000)))->empty());
  apply({fc::DeleteTrash{"o", "w", "b"}});
  EXPECT_EQ(files().list_trash_due(CalendarDay::of(at_ms(86'400'000)))->size(), 1u);
}

// Search texts per version; deleting without a version clears the file in its organisation only.
TEST_F(FileTest, SearchTextsAndPendingWork) {
  ASSERT_TRUE(files().put_search_text("o", "f", "v1", "one"));
  ASSERT_TRUE(files().put_search_text("o", "f", "v1", "two"));
  ASSERT_TRUE(files().put_search_text("o", "f", "v2", "x"));
  ASSERT_TRUE(files().put_search_text("o", "g", "v1", "x"));
  ASSERT_TRUE(files().put_search_text("o2", "f", "v1", "x"));
  EXPECT_EQ(*files().get_search_text("o", "f", "v1"), "two");
  ASSERT_TRUE(files().delete_search_text("o", "f", std::nullopt));
  EXPECT_FALSE(*files().get_search_text("o", "f", "v2"));
  EXPECT_TRUE(files().get_search_text("o", "g", "v1")->has_value());
  EXPECT_TRUE(files().get_search_text("o2", "f", "v1")->has_value());

  EXPECT_TRUE(files().list_pending_scans()->empty());
  PendingScan scan{"o", "w", "f", 1, "v1", at_ms(1)};
  auto again = scan;
  again.version = 2;
  apply({fc::PutPendingScan{scan}, fc::PutPendingScan{again}});
  EXPECT_EQ(*files().list_pending_scans(), std::vector<PendingScan>{again});

  ASSERT_TRUE(files().put_pending_object(PendingObject{"k2", "o", at_ms(86'400'000)}));
  ASSERT_TRUE(files().put_pending_object(PendingObject{"k1", "o", at_ms(86'400'001)}));
  ASSERT_TRUE(files().put_pending_object(PendingObject{"k0", "o", at_ms(1)}));
  ASSERT_TRUE(files().delete_pending_object("unknown"));
  auto objects = *files().list_pending_objects(CalendarDay::of(at_ms(86'400'000)));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].object_key, "k1");
}

}  // namespace
}  // namespace ruk::store::memory::testing
