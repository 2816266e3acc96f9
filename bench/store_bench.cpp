// SQLite store hot paths: message append (with and without its outbox event), session lookup by
// token hash and job enqueue, beside a raw sqlite3 insert-and-commit loop under the same pragmas
// on the same disk (the append should reach at least 0.8 of the raw rate).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/codec/body_codec.hpp"

namespace {

using namespace ruk::store;

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-store-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

std::shared_ptr<sqlite::SqliteStore> open_store(const BenchDir& dir) {
  auto conn = sqlite::open_local_database(dir.path / sqlite::kDatabaseFileName);
  if (!conn) throw std::runtime_error(conn.error().text());
  return std::make_shared<sqlite::SqliteStore>(std::move(*conn), std::make_shared<ruk::SystemClock>());
}

StoredMessage message(std::int64_t seq) {
  return StoredMessage{ruk::new_uuid_v7_string(), seq, ruk::now(),
                       R"({"role":"user","parts":[{"type":"text","text":"hello there"}]})", "[]"};
}

OutboxEvent event() {
  OutboxEvent e;
  e.id = ruk::new_uuid_v7_string();
  e.shard = 3;
  e.subject = "conversation.message_appended";
  e.organisation_id = "org";
  e.payload = std::string(120, '\x2a');
  e.created_at = ruk::now();
  return e;
}

void BM_RawInsertCommit(benchmark::State& state) {
  BenchDir dir;
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "raw.sqlite3").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                   "CREATE TABLE t (organisation_id TEXT NOT NULL, conversation_id TEXT NOT NULL, seq INTEGER NOT NULL,"
                   " id TEXT NOT NULL, body TEXT NOT NULL, PRIMARY KEY (organisation_id, conversation_id, seq))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES ('org', 'c1', ?1, ?2, ?3)", -1, &insert, nullptr);
  std::int64_t seq = 0;
  const std::string body(160, 'x');
  for (auto _ : state) {
    const std::string id = ruk::new_uuid_v7_string();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(insert, 1, seq++);
    sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawInsertCommit)->UseRealTime();

void BM_AppendMessage(benchmark::State& state) {
  BenchDir dir;
  auto store = open_store(dir);
  std::int64_t seq = 0;
  for (auto _ : state) {
    auto r = store->stores().conversation_store->append_message("org", "c1", message(seq++));
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendMessage)->UseRealTime();

// The message and its event land in one transaction, as a publishing write does.
void BM_AppendMessageWithOutboxEvent(benchmark::State& state) {
  BenchDir dir;
  auto store = open_store(dir);
  std::int64_t seq = 0;
  for (auto _ : state) {
    const StoredMessage m = message(seq++);
    const OutboxEvent events[] = {event()};
    auto r = store->database().with_write([&](sqlite::Connection& conn) -> StoreResult<void> {
      const std::string body = write_body(m);
      RUK_CHECK(conn.execute(
          "INSERT INTO conversation_messages (organisation_id, conversation_id, seq, id, body) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          {std::string_view("org"), std::string_view("c1"), m.seq, std::string_view(m.id), std::string_view(body)}));
      return sqlite::sqlite_append_outbox(conn, events);
    });
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendMessageWithOutboxEvent)->UseRealTime();

void BM_SessionLookupByTokenHash(benchmark::State& state) {
  BenchDir dir;
  auto store = open_store(dir);
  std::vector<std::string> hashes;
  for (int i = 0; i < 10'000; ++i) {
    SessionRecord s;
    s.token_hash = ruk::sha256_hex(ruk::random_base62_string(43));
    s.user_id = "u" + std::to_string(i % 100);
    s.organisation_id = "org";
    s.subject = "subject";
    s.auth_method = "local";
    s.created_at = ruk::now();
    s.expires_at = s.created_at.plus(std::chrono::hours(24));
    s.checked_at = s.created_at;
    (void)store->stores().session_store->create_session(s);
    hashes.push_back(s.token_hash);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = store->stores().session_store->get_session(hashes[i++ % hashes.size()]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionLookupByTokenHash);

void BM_JobEnqueue(benchmark::State& state) {
  BenchDir dir;
  auto store = open_store(dir);
  for (auto _ : state) {
    JobRecord j;
    j.id = ruk::new_uuid_v7_string();
    j.job_type = "agent.turn";
    j.organisation_id = "org";
    j.idempotency_key = j.id;
    j.max_attempts = 3;
    j.payload = R"({"conversation_id":"c1","message_id":"m1"})";
    j.timeout_ms = 600'000;
    j.created_at = ruk::now();
    auto r = store->stores().job_store->create_job(j, std::chrono::hours(24 * 7));
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobEnqueue)->UseRealTime();

}  // namespace
