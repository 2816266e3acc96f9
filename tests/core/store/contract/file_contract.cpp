// Contract of FileStore: folder listings in key order, name-word search, the batched file change
// with its served-version rule, claims, trash, search text and pending objects.
#include "contract/contract_base.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/name_key.hpp"

namespace ruk::store::testing {

class FileContract : public StoreContract {
 protected:
  FileStore& files() { return *stores().file_store; }
  EntryRow entry(const std::string& id, const std::string& name, EntryKind kind, const std::string& parent = "root") {
    EntryRow r;
    r.organisation_id = "o";
    r.workspace_id = "w";
    r.parent_id = parent;
    r.kind = kind;
    r.name_key = make_name_key(name);
    r.id = id;
    r.name = name;
    r.updated_at = now();
    return r;
  }
  FileRecord file(const std::string& id) {
    FileRecord f;
    f.organisation_id = "o";
    f.workspace_id = "w";
    f.id = id;
    f.parent_id = "root";
    f.name = id + ".txt";
    f.current_version = 1;
    f.current_version_id = "v1";
    f.content_type = "text/plain";
    f.created_by = "u";
    f.created_at = now();
    f.updated_at = now();
    f.updated_by = "u";
    return f;
  }
  FileVersionRecord version(const std::string& file_id, std::int32_t n) {
    FileVersionRecord v;
    v.organisation_id = "o";
    v.file_id = file_id;
    v.version = n;
    v.id = file_id + "-v" + std::to_string(n);
    v.object_key = "obj-" + v.id;
    v.sha256 = "sha";
    v.content_type = "text/plain";
    v.author_id = "u";
    v.created_at = now();
    return v;
  }
  StoreResult<void> apply(std::vector<FileChange> changes, std::span<const OutboxEvent> events = {}) {
    return files().apply_file_change(changes, events);
  }
};

TEST_P(FileContract, ListingsPageFoldersFirstAndSearchByWord) {
  std::vector<FileChange> changes;
  for (const auto& e : {entry("f1", "annual report-2024.pdf", EntryKind::kFile),
                        entry("d1", "Zeta", EntryKind::kFolder), entry("f2", "alpha", EntryKind::kFile),
                        entry("d2", "alpha", EntryKind::kFolder), entry("x", "app.ruk-app.toml", EntryKind::kFile),
                        entry("y", ".ruk-app.toml", EntryKind::kFile), entry("z", "nested", EntryKind::kFile, "d1")})
    changes.push_back(file_change::PutEntry{e});
  ASSERT_TRUE(apply(changes).has_value());

  auto& files = this->files();
  auto first = files.list_children("o", "w", "root", std::nullopt, 2).value();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id, "d2");
  EXPECT_EQ(first[1].id, "d1");
  auto rest = files.list_children("o", "w", "root", ListingKey{first[1].name_key, first[1].id, first[1].kind}, 10)
                  .value();
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0].id, "y");
  EXPECT_TRUE(files.list_children("o", "w", "root", std::nullopt, 0).value().empty());

  auto hits = [&](const std::string& q) {
    std::vector<std::string> ids;
    const auto keys = files.list_entry_keys("o", "w", q, std::nullopt, 10).value();
    for (const auto& k : keys) ids.push_back(k.id);
    return ids;
  };
  EXPECT_EQ(hits("rep"), std::vector<std::string>{"f1"});
  EXPECT_EQ(hits("2024"), std::vector<std::string>{"f1"});
  EXPECT_TRUE(hits("eport").empty());
  EXPECT_TRUE(hits("").empty());
  EXPECT_EQ(hits("alpha"), (std::vector<std::string>{"d2", "f2"}));
  EXPECT_EQ(files.list_entry_keys("o", "w", "alpha", ListingKey{"alpha", "d2", EntryKind::kFolder}, 10).value().size(),
            1u);

  EXPECT_EQ(files.find_entries_by_suffix("o", std::nullopt, 10).value(), (std::vector<SpaceFile>{{"w", "x"}}));
}

TEST_P(FileContract, ServedVersionOnlyMovesUp) {
  FileRecord f = file("f");
  f.served_version = 3;  // never written by a put
  f.served_version_id = "v3";
  ASSERT_TRUE(apply({file_change::PutFile{f}}).has_value());
  EXPECT_FALSE(files().get_file("o", "w", "f").value()->served_version.has_value());
  ASSERT_TRUE(apply({file_change::ServeVersion{"o", "w", "f", "v4", 4}}).has_value());
  ASSERT_TRUE(apply({file_change::ServeVersion{"o", "w", "f", "v2", 2}, file_change::PutFile{f},
                           file_change::ServeVersion{"o", "w", "missing", "v9", 9}})
                  .has_value());
  auto stored = files().get_file("o", "w", "f").value().value();
  EXPECT_EQ(stored.served_version, 4);
  EXPECT_EQ(stored.served_version_id, "v4");

  ASSERT_TRUE(apply({file_change::PutVersion{version("f", 1)}, file_change::PutVersion{version("f", 2)},
                           file_change::PutVersion{version("f", 3)}})
                  .has_value());
  EXPECT_TRUE(files().claim_version("o", "f", 3, "f-v3").value());
  auto versions = files().list_file_versions("o", "f", std::nullopt, 2).value();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].version, 3);
  EXPECT_EQ(files().list_file_versions("o", "f", 2, 10).value().size(), 1u);
  EXPECT_TRUE(files().list_file_versions("o", "f", 1, 10).value().empty());

  const OutboxEvent events[] = {make_event("purged")};
  ASSERT_TRUE(apply({file_change::DeleteFile{"o", "w", "f"}}, events).has_value());
  EXPECT_FALSE(files().get_file("o", "w", "f").value().has_value());
  EXPECT_FALSE(files().get_file_version("o", "f", 1).value().has_value());
  EXPECT_TRUE(files().claim_version("o", "f", 3, "other").value());  // the claim went with the file
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"purged"});
}

TEST_P(FileContract, ClaimsKeepNamesAndVersionsUnique) {
  auto& files = this->files();
  const NameClaim mine{"o", "w", "root", "report", "f1", EntryKind::kFile};
  EXPECT_FALSE(files.claim_name(mine).value().has_value());
  EXPECT_FALSE(files.claim_name(mine).value().has_value());
  NameClaim theirs{"o", "w", "root", "report", "d1", EntryKind::kFolder};
  auto holder = files.claim_name(theirs).value();
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(*holder, (std::pair<std::string, EntryKind>{"f1", EntryKind::kFile}));
  theirs.parent_id = "elsewhere";
  EXPECT_FALSE(files.claim_name(theirs).value().has_value());
  ASSERT_TRUE(files.release_name(NameClaim{"o", "w", "root", "report", "d1", EntryKind::kFolder}).has_value());
  EXPECT_TRUE(files.claim_name(NameClaim{"o", "w", "root", "report", "d1", EntryKind::kFolder}).value().has_value());
  ASSERT_TRUE(files.release_name(mine).has_value());
  EXPECT_FALSE(files.claim_name(NameClaim{"o", "w", "root", "report", "d1", EntryKind::kFolder}).value().has_value());

  EXPECT_TRUE(files.claim_version("o", "f", 1, "a").value());
  EXPECT_TRUE(files.claim_version("o", "f", 1, "a").value());
  EXPECT_FALSE(files.claim_version("o", "f", 1, "b").value());
  ASSERT_TRUE(files.release_version("o", "f", 1, "b").has_value());
  EXPECT_FALSE(files.claim_version("o", "f", 1, "b").value());
  ASSERT_TRUE(files.release_version("o", "f", 1, "a").has_value());
  EXPECT_TRUE(files.claim_version("o", "f", 1, "b").value());
}

TEST_P(FileContract, TrashSearchTextAndPendingObjects) {
  auto& files = this->files();
  const Instant t = now();
  const Instant due = Instant::from_unix_millis(1'719'790'200'000);  // 2024-06-30T23:30:00Z
  auto trash = [&](const std::string& id, Instant at) {
    return TrashRecord{"o", "w", at, id, EntryKind::kFile, id, "root", "u", due};
  };
  ASSERT_TRUE(apply({file_change::PutTrash{trash("b", t)}, file_change::PutTrash{trash("a", t)},
                           file_change::PutTrash{trash("c", t.minus(std::chrono::seconds(1)))}})
                  .has_value());
  auto page = files.list_trash("o", "w", std::nullopt, 1).value();
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].id, "a");
  auto next = files.list_trash("o", "w", TrashPosition{t, "a"}, 5).value();
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].id, "b");
  EXPECT_EQ(next[1].id, "c");
  EXPECT_EQ(files.list_trash_due(CalendarDay{"2024-06-30"}).value().size(), 3u);
  EXPECT_TRUE(files.list_trash_due(CalendarDay{"2024-07-01"}).value().empty());
  ASSERT_TRUE(apply({file_change::DeleteTrash{"o", "w", "a"}}).has_value());
  EXPECT_EQ(files.list_trash("o", "w", std::nullopt, 10).value().size(), 2u);

  ASSERT_TRUE(files.put_search_text("o", "f", "v1", "one").has_value());
  ASSERT_TRUE(files.put_search_text("o", "f", "v2", "two").has_value());
  EXPECT_EQ(files.get_search_text("o", "f", "v2").value(), "two");
  ASSERT_TRUE(files.delete_search_text("o", "f", std::string("v9")).has_value());
  ASSERT_TRUE(files.delete_search_text("o", "f", std::nullopt).has_value());
  EXPECT_FALSE(files.get_search_text("o", "f", "v1").value().has_value());

  const Instant late = Instant::from_unix_seconds(1'704'153'599);  // 2024-01-01T23:59:59Z
  ASSERT_TRUE(files.put_pending_object(PendingObject{"k2", "o", late}).has_value());
  ASSERT_TRUE(files.put_pending_object(PendingObject{"k1", "o", late}).has_value());
  auto pending = files.list_pending_objects(CalendarDay{"2024-01-01"}).value();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].object_key, "k1");
  ASSERT_TRUE(files.delete_pending_object("k1").has_value());
  EXPECT_EQ(files.list_pending_objects(CalendarDay{"2024-01-01"}).value().size(), 1u);

  ASSERT_TRUE(apply({file_change::PutPendingScan{PendingScan{"o", "w", "f", 1, "v1", t}}}).has_value());
  EXPECT_EQ(files.list_pending_scans().value().size(), 1u);
  ASSERT_TRUE(apply({file_change::DeletePendingScan{"v1"}}).has_value());
  EXPECT_TRUE(files.list_pending_scans().value().empty());
}

// A conditional put that lost its race must refuse the whole batch: no row, no event.
TEST_P(FileContract, ConditionalPutRefusesAStaleRevisionWhole) {
  FileRecord f = file("f");
  ASSERT_TRUE(apply({file_change::PutFile{f}}).has_value());
  FileRecord renamed = f;
  renamed.name = "renamed.txt";
  renamed.revision = 2;
  const OutboxEvent events[] = {make_event("renamed")};
  ASSERT_TRUE(apply({file_change::PutFile{renamed, 1}}, events).has_value());

  FileRecord stale = f;  // read at revision 1, written after the rename
  stale.revision = 2;
  stale.name = "stale.txt";
  const OutboxEvent lost[] = {make_event("lost")};
  RUK_EXPECT_CONFLICT(apply({file_change::PutEntry{entry("f", "stale.txt", EntryKind::kFile)},
                             file_change::PutFile{stale, 1}},
                            lost),
                      "file changed");
  RUK_EXPECT_CONFLICT(apply({file_change::PutFile{file("missing"), 1}}), "file changed");
  EXPECT_EQ(files().get_file("o", "w", "f").value()->name, "renamed.txt");
  EXPECT_TRUE(files().list_children("o", "w", "root", std::nullopt, 10).value().empty());
  EXPECT_FALSE(files().get_file("o", "w", "missing").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"renamed"});
}

RUK_STORE_CONTRACT(FileContract);

}  // namespace ruk::store::testing
