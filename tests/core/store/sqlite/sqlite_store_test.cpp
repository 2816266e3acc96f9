// Behaviour particular to the SQLite store: transactions, stored row forms, busy databases,
// unreadable bodies, the expiry sweep, the activity indexes and the areas kept elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "record_builders.hpp"
#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/cursor_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/name_key.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/sqlite/content_rows.hpp"
#include "ruk/core/store/sqlite/migrations.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/store_probe.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

using sqlite::Connection;
using sqlite::Row;

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { h = SqliteFactory::make(); }
  sqlite::SqliteDatabase& db() { return h->store->database(); }

  void exec(const std::string& sql) {
    auto r = db().with_read([&](Connection& c) { return c.exec_script(sql); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  std::int64_t scalar(const std::string& sql) {
    return db()
        .with_read([&](Connection& c) -> StoreResult<std::int64_t> {
          std::int64_t n = -1;
          RUK_CHECK(c.query(sql, {}, [&](const Row& row) -> StoreResult<bool> {
            n = row.is_null(0) ? -2 : RUK_TRY(row.i64(0));
            return false;
          }));
          return n;
        })
        .value();
  }
  std::string text(const std::string& sql) {
    return db()
        .with_read([&](Connection& c) { return sqlite::query_text(c, sql, {}); })
        .value()
        .value_or("<none>");
  }

  std::unique_ptr<SqliteHarness> h;
};

// A write whose third statement fails leaves no trace of the first two, and the store goes on.
TEST_F(SqliteStoreTest, FailedWriteRollsBackEverything) {
  auto r = db().with_write([](Connection& c) -> StoreResult<void> {
    RUK_CHECK(c.execute("INSERT INTO cursors (name, cursor) VALUES ('a', '1')", {}));
    RUK_CHECK(c.execute("INSERT INTO cursors (name, cursor) VALUES ('b', '2')", {}));
    RUK_CHECK(c.execute("INSERT INTO no_such_table VALUES (1)", {}));
    return {};
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), StoreErrorKind::kBackend);
  EXPECT_EQ(scalar("SELECT count(*) FROM cursors"), 0);

  EXPECT_THROW(db().with_write([](Connection& c) -> StoreResult<void> {
                 (void)c.execute("INSERT INTO cursors (name, cursor) VALUES ('c', '3')", {});
                 throw std::runtime_error("a fault of our own");
               }),
               std::runtime_error);
  EXPECT_EQ(scalar("SELECT count(*) FROM cursors"), 0);
  ASSERT_TRUE(h->stores.cursor_store->set_cursor("d", "4").has_value());
  EXPECT_TRUE(h->stores.store_probe->ping().has_value());
}

// Rows carry their key columns and canonical bodies as other builds will read them.
TEST_F(SqliteStoreTest, StoredRowForms) {
  JobRecord job = make_job("j1", Instant::from_unix_millis(1'741'391'999'999));
  job.status = JobStatus::kCancelled;
  ASSERT_TRUE(h->stores.job_store->create_job(job, std::chrono::hours(1)).has_value());
  EXPECT_EQ(text("SELECT created_day FROM jobs"), "2025-03-07");
  EXPECT_EQ(scalar("SELECT terminal FROM jobs"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM job_keys"), 0);
  job.status = JobStatus::kQueued;
  ASSERT_TRUE(h->stores.job_store->save_job(job, std::chrono::hours(1)).has_value());
  EXPECT_EQ(scalar("SELECT terminal FROM jobs"), 0);
  EXPECT_EQ(scalar("SELECT expires_ns FROM jobs"), h->clock->now().plus(std::chrono::hours(1)).unix_nanos());

  const OutboxEvent events[] = {make_event("e1")};
  ASSERT_TRUE(h->stores.outbox_store->append_outbox(events).has_value());
  EXPECT_EQ(text("SELECT body FROM outbox"),
            R"({"id":"e1","shard":0,"subject":"test.changed","organisation_id":"org","payload":[0,255,7],)"
            R"("created_at":"2023-11-14T22:13:20Z","email":null})");
  EXPECT_EQ(scalar("SELECT expires_ns FROM outbox"), -2);
  ASSERT_TRUE(h->stores.outbox_store->mark_outbox_published("e1", std::chrono::seconds(5)).has_value());
  EXPECT_EQ(scalar("SELECT published FROM outbox"), 1);

  ASSERT_TRUE(h->stores.organisation_store->create_organisation(make_organisation("o1", "acme"), {}).has_value());
  ASSERT_TRUE(h->stores.user_store->create_user(make_user("o1", "u1", "a@x"), {}).has_value());
  exec("INSERT INTO workspace_members VALUES ('o1', 'w1', 'u1', '{}'), ('o1', 'w2', 'u1', '{}'), "
       "('o1', 'w1', 'u2', '{}'), ('o1', 'w1', 'ghost', '{}')");
  ASSERT_TRUE(h->stores.user_store->delete_user(make_user("o1", "u1", "a@x"), {}).has_value());
  ASSERT_TRUE(h->stores.user_store->delete_user(make_user("o1", "ghost", "g@x"), {}).has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM workspace_members"), 1);

  ConversationMemberEntry bare{"o", "w", "u", "c", std::nullopt, std::nullopt, std::nullopt, Instant::min()};
  ASSERT_TRUE(h->stores.people_store->put_member_entry(bare).has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM conversation_member_entries WHERE kind IS NULL AND notify IS NULL "
                   "AND peer_key IS NULL AND last_message_ns = -9223372036854775808"),
            1);
}

// One unreadable body fails the whole operation with Backend; it is never skipped.
TEST_F(SqliteStoreTest, UnreadableBodiesFailTheOperation) {
  const Instant later = h->clock->now().plus(std::chrono::hours(1));
  ASSERT_TRUE(h->stores.session_store->create_session(make_session("good", later, h->clock->now())).has_value());
  exec("INSERT INTO sessions VALUES ('bad', 'org', 'u1', 9223372036854775807, "
       "'{\"token_hash\":\"bad\",\"token_hash\":\"bad\"}')");
  auto one = h->stores.session_store->get_session("bad");
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().kind(), StoreErrorKind::kBackend);
  EXPECT_NE(one.error().text().find("duplicate field `token_hash`"), std::string::npos);
  EXPECT_FALSE(h->stores.session_store->list_user_sessions("org", "u1").has_value());
  EXPECT_TRUE(h->stores.session_store->get_session("good").value().has_value());

  exec("INSERT INTO jobs VALUES ('jbad', 'org', 'u1', 'res', 0, '1970-01-01', 0, 9223372036854775807, '{}')");
  ASSERT_TRUE(h->stores.job_store->create_job(make_job("jgood"), std::chrono::hours(1)).has_value());
  EXPECT_FALSE(h->stores.job_store->list_jobs_for_resource("res", 10).has_value());
  EXPECT_EQ(h->stores.job_store->list_job_ids_of_day(CalendarDay{"1970-01-01"}, std::nullopt, 10).value().ids,
            std::vector<std::string>{"jbad"});

  // Adding the missing participants reads the ones stored, so an unreadable one fails the call.
  exec("INSERT INTO conversation_participants VALUES ('org', 'c1', 'user:u1', 'u1', '{}')");
  ParticipantRecord u1;
  u1.organisation_id = "org";
  u1.conversation_id = "c1";
  u1.id = "u1";
  EXPECT_FALSE(h->stores.people_store->add_missing_participants(std::vector{u1}).has_value());
}

// One damaged outbox row never stops its shard: it is set aside and the others are handed on.
TEST_F(SqliteStoreTest, DamagedOutboxRowIsSetAside) {
  const OutboxEvent events[] = {make_event("a"), make_event("c")};
  ASSERT_TRUE(h->stores.outbox_store->append_outbox(events).has_value());
  exec("INSERT INTO outbox (id, shard, created_at_ns, published, body) VALUES ('b', 0, 0, 0, '{\"id\":\"b\"}')");
  auto page = h->stores.outbox_store->list_unpublished_outbox(0, std::nullopt, Instant::max(), 3).value();
  ASSERT_EQ(page.events.size(), 2u);
  EXPECT_EQ(page.events[1].id, "c");
  EXPECT_EQ(page.next_after, "c");
  EXPECT_EQ(scalar("SELECT published FROM outbox WHERE id = 'b'"), -1);
  EXPECT_EQ(h->stores.outbox_store->list_unpublished_outbox(0, std::nullopt, Instant::max(), 10).value().events.size(),
            2u);

  // The start-up repair skips a damaged job instead of failing the start.
  exec("INSERT INTO jobs VALUES ('bad', NULL, NULL, NULL, 0, '1970-01-01', 0, 9223372036854775807, 'nope')");
  ASSERT_TRUE(h->stores.job_store->create_job(make_job("good"), std::chrono::hours(1)).has_value());
  auto open = h->stores.job_store->list_unfinished_jobs().value();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].id, "good");
}

// A file change is one transaction: a step that fails undoes the steps before it and its events.
TEST_F(SqliteStoreTest, FailedFileChangeLeavesNothing) {
  exec("INSERT INTO files VALUES ('o', 'w', 'damaged', '{}')");
  FolderRecord folder;
  folder.organisation_id = "o";
  folder.workspace_id = "w";
  folder.id = "d1";
  folder.parent_id = "root";
  folder.name = "Docs";
  folder.source = "ruk";
  FileRecord file;
  file.organisation_id = "o";
  file.workspace_id = "w";
  file.id = "damaged";
  const std::vector<FileChange> changes = {file_change::PutFolder{folder}, file_change::PutFile{file}};
  const OutboxEvent events[] = {make_event("changed")};
  auto r = h->stores.file_store->apply_file_change(changes, events);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM folders"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM outbox"), 0);
}

// A database held by another writer past the busy time-out is a transient failure.
TEST(SqliteBusy, BusyDatabaseIsTransient) {
  TempDir dir;
  const auto path = dir.path() / sqlite::kDatabaseFileName;
  ASSERT_TRUE(sqlite::open_local_database(path).has_value());
  auto conn = Connection::open(path.string(), 20);
  ASSERT_TRUE(conn.has_value());
  sqlite::SqliteStore store(std::move(*conn), std::make_shared<ManualClock>());
  auto other = Connection::open(path.string(), 20);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE((*other)->exec_script("BEGIN IMMEDIATE").has_value());
  auto r = store.stores().cursor_store->set_cursor("c", "1");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_transient());
  EXPECT_EQ(r.error().kind(), StoreErrorKind::kBackend);
  ASSERT_TRUE((*other)->exec_script("COMMIT").has_value());
  EXPECT_TRUE(store.stores().cursor_store->set_cursor("c", "1").has_value());
}

TEST_F(SqliteStoreTest, SweepDeletesExpiredRowsOnly) {
  const Instant t = h->clock->now();
  ASSERT_TRUE(h->stores.session_store->create_session(make_session("old", t, t)).has_value());
  ASSERT_TRUE(
      h->stores.session_store->create_session(make_session("new", t.plus(std::chrono::seconds(1)), t)).has_value());
  ASSERT_TRUE(h->stores.processed_event_store->mark_event_processed("c", "e", std::chrono::seconds(0)).has_value());
  const OutboxEvent events[] = {make_event("unpublished")};
  ASSERT_TRUE(h->stores.outbox_store->append_outbox(events).has_value());
  exec("INSERT INTO chat_placeholder_leases VALUES ('o', 'c', 'h', 0)");
  EXPECT_EQ(h->store->sweep_expired_rows().value(), 2u);
  EXPECT_EQ(scalar("SELECT count(*) FROM sessions"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM outbox"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM chat_placeholder_leases"), 1);
}

// Appends from many threads never interleave: every position is held by exactly one message.
TEST_F(SqliteStoreTest, ConcurrentAppendsSerialise) {
  std::atomic<int> conflicts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
        for (;;) {
          auto last = h->stores.conversation_store->get_last_message("org", "c1").value();
          const std::int64_t seq = last ? last->seq + 1 : 0;
          auto r = h->stores.conversation_store->append_message("org", "c1", make_message(id, seq));
          if (r) break;
          ASSERT_TRUE(r.error().is_conflict()) << r.error().text();
          ++conflicts;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto messages = h->stores.conversation_store->list_messages("org", "c1").value();
  ASSERT_EQ(messages.size(), 100u);
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].seq, static_cast<std::int64_t>(i));
}

// Activity lists page by exact nanoseconds: rows within one millisecond are neither skipped nor
// repeated, and ties on time come in descending id order.
TEST_F(SqliteStoreTest, ActivityListsPageWithoutSkippingRows) {
  exec("INSERT INTO conversations_by_channel VALUES "
       "('o', 'ch', 'a', 1700000000123000100), ('o', 'ch', 'b', 1700000000123000300), "
       "('o', 'ch', 'c', 1700000000123000300), ('o', 'ch', 'd', 1700000000123000200), ('o', 'other', 'e', 5)");
  exec("INSERT INTO conversations_by_workspace VALUES ('o', 'w', 'a', 10), ('o', 'w', 'b', 20)");
  exec("INSERT INTO mentions_by_user VALUES ('o', 'u', 'c1', 'm1', 7), ('o', 'u', 'c1', 'm2', 7), "
       "('o', 'u', 'c2', 'm1', 7), ('o', 'u', 'c0', 'm9', 3)");

  auto walk = [](auto list) {
    std::vector<std::string> seen;
    PageRequest page{std::nullopt, 1};
    for (int i = 0; i < 20; ++i) {
      auto result = list(page).value();
      for (const auto& item : result.items) seen.push_back(item);
      if (!result.next_cursor) break;
      page.cursor = result.next_cursor;
    }
    return seen;
  };
  auto channel = walk([&](const PageRequest& p) -> StoreResult<Page<std::string>> {
    auto r = RUK_TRY(h->stores.channel_store->list_channel_conversations("o", "ch", p));
    Page<std::string> out{{}, r.next_cursor};
    for (auto& a : r.items) out.items.push_back(a.conversation_id);
    return out;
  });
  EXPECT_EQ(channel, (std::vector<std::string>{"c", "b", "d", "a"}));
  auto mentions = walk([&](const PageRequest& p) -> StoreResult<Page<std::string>> {
    auto r = RUK_TRY(h->stores.people_store->list_user_mentions("o", "u", p));
    Page<std::string> out{{}, r.next_cursor};
    for (auto& m : r.items) out.items.push_back(m.conversation_id + "/" + m.message_id);
    return out;
  });
  EXPECT_EQ(mentions, (std::vector<std::string>{"c2/m1", "c1/m2", "c1/m1", "c0/m9"}));

  auto all = h->stores.people_store->list_workspace_conversations("o", "w", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(all.items.size(), 2u);
  EXPECT_FALSE(all.next_cursor.has_value());  // exactly limit rows: no further page
  EXPECT_EQ(all.items[0].conversation_id, "b");
  // A millisecond key from an older cursor still continues strictly after its time.
  auto after = h->stores.channel_store
                   ->list_channel_conversations("o", "ch", PageRequest{std::string("1700000000124:zzz"), 10})
                   .value();
  EXPECT_EQ(after.items.size(), 4u);
}

TEST_F(SqliteStoreTest, NotificationsSkipExpiredAndPageById) {
  const std::int64_t now_ns = h->clock->now().unix_nanos();
  auto body = [](const std::string& id) {
    return R"({"organisation_id":"o","user_id":"u","id":")" + id +
           R"(","kind":"mention","workspace_id":"w","created_at":"2025-03-07T09:30:00Z",)"
           R"("expires_at":"2025-03-07T09:30:00Z"})";
  };
  exec("INSERT INTO notifications VALUES ('o', 'u', 'a', " + std::to_string(now_ns + 1) + ", '" + body("a") +
       "'), ('o', 'u', 'b', " + std::to_string(now_ns) + ", '" + body("b") + "'), ('o', 'u', 'c', " +
       std::to_string(now_ns + 1) + ", '" + body("c") + "')");
  auto page = h->stores.people_store->list_notifications("o", "u", PageRequest{std::nullopt, 1}).value();
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].id, "c");
  EXPECT_EQ(page.next_cursor, "c");
  page = h->stores.people_store->list_notifications("o", "u", PageRequest{page.next_cursor, 1}).value();
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].id, "a");
  EXPECT_FALSE(page.next_cursor.has_value());
}

TEST_F(SqliteStoreTest, MembersAndRowReaders) {
  auto member = [](const std::string& user) {
    return R"({"organisation_id":"o","workspace_id":"w","user_id":")" + user +
           R"(","workspace_role":"editor","joined_via":"added","joined_at":"2025-03-07T09:30:00Z",)"
           R"("updated_at":"2025-03-07T09:30:00Z"})";
  };
  exec("INSERT INTO workspace_members VALUES ('o', 'w', 'c', '" + member("c") + "'), ('o', 'w', 'a', '" +
       member("a") + "'), ('o', 'w', 'b', '" + member("b") + "'), ('o', 'w2', 'd', '" + member("d") + "')");
  auto page = h->stores.workspace_store->list_members("o", "w", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].member_type, MemberType::kUser);
  EXPECT_EQ(page.next_cursor, "b");
  EXPECT_EQ(h->stores.workspace_store->list_members("o", "w", PageRequest{page.next_cursor, 2}).value().items.size(),
            1u);

  exec("INSERT INTO listings VALUES ('o', 'w', 'root', 1, 'b', 'f1', '{}'), ('o', 'w', 'root', 0, 'a', 'd1', '{}'), "
       "('o', 'w', 'x', 300, 'c', 'bad', '{}')");
  exec("INSERT INTO storage_usage VALUES ('o', 'w', 10, 2), ('o', 'w2', 'many', 1)");
  auto keys = db().with_read([](Connection& c) {
    return sqlite::read_listing_keys(c, "SELECT kind, name_key, id FROM listings WHERE parent_id = 'root' "
                                        "ORDER BY name_key, id, parent_id, kind", {});
  });
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ((*keys)[0].kind, EntryKind::kFolder);
  EXPECT_EQ((*keys)[1].kind, EntryKind::kFile);
  EXPECT_FALSE(db().with_read([](Connection& c) {
    return sqlite::read_listing_keys(c, "SELECT kind, name_key, id FROM listings", {});
  }).has_value());
  EXPECT_FALSE(db().with_read([](Connection& c) {
    return sqlite::read_storage_usage(c, "SELECT workspace_id, bytes, versions FROM storage_usage", {});
  }).has_value());
}

// The Local organisation keeps no service identities: reads are empty, writes fail with one text.
TEST_F(SqliteStoreTest, ServiceIdentitiesAreNotKept) {
  auto& ids = *h->stores.service_identity_store;
  EXPECT_FALSE(ids.find_key_by_hash("anything").value().has_value());
  EXPECT_TRUE(ids.list_service_identities("o").value().empty());
  auto r = ids.put_key({}, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), StoreErrorKind::kBackend);
  EXPECT_EQ(r.error().text(), "service identities are not available in the Local organisation");
  EXPECT_NE(h->stores.flow_store, nullptr);
  EXPECT_NE(h->stores.trigger_store, nullptr);
  EXPECT_EQ(h->stores.package_store, nullptr);  // kept by the memory store
}

}  // namespace
}  // namespace ruk::store::testing

namespace ruk::store::testing {
namespace {

// Key columns follow from the record in the same statement as its body.
TEST_F(SqliteStoreTest, ContentRowsDeriveTheirKeyColumns) {
  auto write = [&](auto&& fn) {
    auto r = db().with_write([&](Connection& c) -> StoreResult<void> { return fn(c); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  };
  TrashRecord trash{"o", "w", Instant::from_unix_seconds(INT64_MAX), "f1", EntryKind::kFile, "a.txt", "root", "u",
                    Instant::from_unix_millis(1'719'791'999'999)};  // 2024-06-30T23:59:59.999Z
  write([&](Connection& c) { return sqlite::write_trash_row(c, trash); });
  trash.id = "f2";
  trash.purge_after = trash.purge_after.plus(std::chrono::milliseconds(1));
  write([&](Connection& c) { return sqlite::write_trash_row(c, trash); });
  EXPECT_EQ(text("SELECT due_day FROM trash WHERE id = 'f1'"), "2024-06-30");
  EXPECT_EQ(text("SELECT due_day FROM trash WHERE id = 'f2'"), "2024-07-01");
  EXPECT_EQ(scalar("SELECT count(*) FROM trash WHERE trashed_at_ns = 9223372036854775807"), 2);

  write([&](Connection& c) {
    return sqlite::write_pending_object_row(c, PendingObject{"obj", "o", Instant::from_unix_seconds(1'704'067'200)});
  });
  EXPECT_EQ(text("SELECT created_day FROM pending_objects"), "2024-01-01");

  // Names are claimed per folder by name key, whatever the kind.
  auto claim = [&](const std::string& parent, const std::string& name, EntryKind kind, const std::string& id) {
    // True when this entry holds the name afterwards.
    return !h->stores.file_store->claim_name(NameClaim{"o", "w", parent, make_name_key(name), id, kind})
                .value()
                .has_value();
  };
  EXPECT_TRUE(claim("root", "Report.PDF", EntryKind::kFile, "f1"));
  EXPECT_FALSE(claim("root", "report.pdf", EntryKind::kFolder, "d1"));
  EXPECT_TRUE(claim("sub", "report.pdf", EntryKind::kFile, "f2"));
  EXPECT_EQ(text("SELECT name_key FROM name_claims WHERE entry_id = 'f1'"), "report.pdf");

  EntryRow file_row{"o", "w", "root", EntryKind::kFile, "a", "f1", "A", 10, "text/plain", ScanStatus::kClean,
                    false, 1, Instant{}, std::string("u")};
  EntryRow folder_row{"o", "w", "root", EntryKind::kFolder, "z", "d1", "Z", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, Instant{}, std::nullopt};
  write([&](Connection& c) { return sqlite::write_listing_row(c, file_row); });
  write([&](Connection& c) { return sqlite::write_listing_row(c, folder_row); });
  EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM listings ORDER BY organisation_id, workspace_id, "
                 "parent_id, kind, name_key, id)"),
            "d1,f1");
  EXPECT_NE(text("SELECT body FROM listings WHERE id = 'd1'").find(R"("size_bytes":null)"), std::string::npos);

  QueuedMessageRecord queued;
  queued.id = "q1";
  queued.organisation_id = "o";
  queued.conversation_id = "c";
  queued.author_id = "u";
  write([&](Connection& c) { return sqlite::write_queued_message_row(c, queued); });
  exec("UPDATE conversation_queue SET started_run_id = 'run'");
  write([&](Connection& c) { return sqlite::write_queued_message_row(c, queued); });
  EXPECT_EQ(scalar("SELECT count(*) FROM conversation_queue WHERE started_run_id IS NULL"), 1);
  write([&](Connection& c) { return sqlite::write_queue_pause_row(c, "o", "c", QueuePauseReason::kFailed); });
  EXPECT_EQ(text("SELECT paused_reason FROM conversation_queue_state"), "\"failed\"");
}

}  // namespace
}  // namespace ruk::store::testing
