// SQLite store hot paths: a message append with its outbox event, and a file upload through the
// batched file change, each measured against a raw sqlite3 loop writing the same rows under the
// same pragmas in the same run; a folder listing page, session lookup by token hash, and job
// enqueue.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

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

std::unique_ptr<sqlite::Connection> open_database(const std::filesystem::path& dir) {
  auto conn = sqlite::open_local_database(dir / sqlite::kDatabaseFileName);
  if (!conn) throw std::runtime_error(conn.error().text());
  return std::move(*conn);
}

std::shared_ptr<sqlite::SqliteStore> open_store(const std::filesystem::path& dir) {
  return std::make_shared<sqlite::SqliteStore>(open_database(dir), std::make_shared<ruk::SystemClock>());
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

// The same two rows written straight through sqlite3: prepared once, bodies encoded beforehand,
// each row in its own "BEGIN IMMEDIATE" ... "COMMIT", as the store's two writes commit them.
class RawWriter {
 public:
  explicit RawWriter(const std::filesystem::path& dir) : conn_(open_database(dir)), db_(conn_->handle()) {
    sqlite3_prepare_v2(db_,
                       "INSERT INTO conversation_messages (organisation_id, conversation_id, seq, id, body) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       -1, &message_, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT OR REPLACE INTO outbox (id, shard, created_at_ns, published, body) "
                       "VALUES (?1, ?2, ?3, 0, ?4)",
                       -1, &event_, nullptr);
  }
  ~RawWriter() {
    sqlite3_finalize(message_);
    sqlite3_finalize(event_);
  }
  RawWriter(const RawWriter&) = delete;
  RawWriter& operator=(const RawWriter&) = delete;

  bool write(const StoredMessage& m, const std::string& message_body, const OutboxEvent& e,
             const std::string& event_body) {
    sqlite3_bind_text(message_, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(message_, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(message_, 3, m.seq);
    sqlite3_bind_text(message_, 4, m.id.data(), static_cast<int>(m.id.size()), SQLITE_STATIC);
    sqlite3_bind_text(message_, 5, message_body.data(), static_cast<int>(message_body.size()), SQLITE_STATIC);
    if (!commit_one(message_)) return false;
    sqlite3_bind_text(event_, 1, e.id.data(), static_cast<int>(e.id.size()), SQLITE_STATIC);
    sqlite3_bind_int64(event_, 2, e.shard);
    sqlite3_bind_int64(event_, 3, e.created_at.unix_nanos());
    sqlite3_bind_text(event_, 4, event_body.data(), static_cast<int>(event_body.size()), SQLITE_STATIC);
    return commit_one(event_);
  }

 private:
  bool commit_one(sqlite3_stmt* insert) {
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok;
  }

  std::unique_ptr<sqlite::Connection> conn_;
  sqlite3* db_;
  sqlite3_stmt* message_ = nullptr;
  sqlite3_stmt* event_ = nullptr;
};

// A message appended with its outbox event through the store's own operations (append_message,
// then append_outbox), against the raw writer storing the same two rows. The two run interleaved
// in one loop on two databases opened alike (the schema, WAL, synchronous FULL), so both meet the
// same disk. The reported time is the store's; "raw_us" is the raw writer's time per message and
// "store_share_of_raw" the store's rate as a share of the raw one.
void BM_AppendWithEventAgainstRaw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchDir dir;
  auto store = open_store(dir.path / "store");
  ConversationStore& conversations = *store->stores().conversation_store;
  OutboxStore& outbox = *store->stores().outbox_store;
  RawWriter raw(dir.path / "raw");
  std::int64_t seq = 0;
  Clock::duration store_time{};
  Clock::duration raw_time{};
  for (auto _ : state) {
    const StoredMessage m = message(seq++);
    const OutboxEvent events[] = {event()};
    const auto store_start = Clock::now();
    auto stored = conversations.append_message("org", "c1", m);
    if (stored) stored = outbox.append_outbox(events);
    const auto store_end = Clock::now();
    if (!stored) {
      state.SkipWithError(stored.error().text().c_str());
      break;
    }
    const std::string message_body = write_body(m);
    const std::string event_body = write_body(events[0]);
    const auto raw_start = Clock::now();
    if (!raw.write(m, message_body, events[0], event_body)) {
      state.SkipWithError("the raw writer failed");
      break;
    }
    raw_time += Clock::now() - raw_start;
    store_time += store_end - store_start;
    state.SetIterationTime(std::chrono::duration<double>(store_end - store_start).count());
  }
  state.SetItemsProcessed(state.iterations());
  if (state.iterations() > 0 && store_time.count() > 0) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["raw_us"] = std::chrono::duration<double, std::micro>(raw_time).count() / iterations;
    state.counters["store_share_of_raw"] =
        std::chrono::duration<double>(raw_time).count() / std::chrono::duration<double>(store_time).count();
  }
}
BENCHMARK(BM_AppendWithEventAgainstRaw)->UseManualTime();

// One uploaded file: its record, its first version and its listing row, as the file domain
// batches them.
struct Upload {
  FileRecord file;
  FileVersionRecord version;
  EntryRow row;
};

Upload upload(int n) {
  const ruk::Instant at = ruk::now();
  const std::string id = ruk::new_uuid_v7_string();
  const std::string name = "report-" + std::to_string(n) + ".pdf";
  Upload u;
  u.file = FileRecord{"org", "w", id, "root", name, FileStatus::kActive, 1, id + "-v1", std::nullopt, std::nullopt,
                      48'213, "application/pdf", ScanStatus::kScanning, 1, std::nullopt, std::nullopt, "u1", at,
                      at, "u1"};
  u.version.organisation_id = "org";
  u.version.file_id = id;
  u.version.version = 1;
  u.version.id = id + "-v1";
  u.version.object_key = "org/" + id + "/1";
  u.version.size_bytes = 48'213;
  u.version.sha256 = std::string(64, 'a');
  u.version.content_type = "application/pdf";
  u.version.author_id = "u1";
  u.version.created_at = at;
  u.row = EntryRow{"org", "w", "root", EntryKind::kFile, name, id, name, 48'213, "application/pdf",
                   ScanStatus::kScanning, false, 1, at, "u1"};
  return u;
}

// Prepared-once statements written raw, with bodies encoded beforehand, in one "BEGIN IMMEDIATE"
// ... "COMMIT" per upload: the floor the store's batched file change is measured against.
class RawUploadWriter {
 public:
  explicit RawUploadWriter(const std::filesystem::path& dir) : conn_(open_database(dir)), db_(conn_->handle()) {
    for (const char* sql : {
             "INSERT OR REPLACE INTO files (organisation_id, workspace_id, id, body) VALUES (?1, ?2, ?3, ?4)",
             "INSERT OR REPLACE INTO file_versions (organisation_id, file_id, version, object_key, body) "
             "VALUES (?1, ?2, ?3, ?4, ?5)",
             "INSERT OR REPLACE INTO listings (organisation_id, workspace_id, parent_id, kind, name_key, id, body) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             "INSERT OR REPLACE INTO outbox (id, shard, created_at_ns, published, body) VALUES (?1, ?2, ?3, 0, ?4)"}) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
      statements_.push_back(stmt);
    }
  }
  ~RawUploadWriter() {
    for (auto* stmt : statements_) sqlite3_finalize(stmt);
  }
  RawUploadWriter(const RawUploadWriter&) = delete;
  RawUploadWriter& operator=(const RawUploadWriter&) = delete;

  // The bodies of the file, the version, the listing row and the event, in that order.
  bool write(const Upload& u, const OutboxEvent& e, const std::vector<std::string>& bodies) {
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && step(0, {u.file.organisation_id, u.file.workspace_id, u.file.id, bodies[0]}, {});
    ok = ok && step(1, {u.version.organisation_id, u.version.file_id, {}, u.version.object_key, bodies[1]},
                    {{3, u.version.version}});
    ok = ok && step(2, {u.row.organisation_id, u.row.workspace_id, u.row.parent_id, {}, u.row.name_key, u.row.id,
                        bodies[2]},
                    {{4, 1}});
    ok = ok && step(3, {e.id, {}, {}, bodies[3]}, {{2, e.shard}, {3, e.created_at.unix_nanos()}});
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  }

 private:
  // Binds the texts by position (an empty one is skipped: an integer goes there) and the integers.
  bool step(std::size_t which, const std::vector<std::string_view>& texts,
            std::initializer_list<std::pair<int, std::int64_t>> integers) {
    sqlite3_stmt* stmt = statements_[which];
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].empty())
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[i].data(), static_cast<int>(texts[i].size()),
                          SQLITE_STATIC);
    for (auto [index, value] : integers) sqlite3_bind_int64(stmt, index, value);
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return done;
  }

  std::unique_ptr<sqlite::Connection> conn_;
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

// A file upload through apply_file_change (file, version, listing row and outbox event in one
// transaction, the stored file read first to carry its served version) against the raw writer
// storing the same four rows, interleaved in one loop on two databases opened alike. The reported
// time is the store's; "raw_us" is the raw writer's time per upload and "store_share_of_raw" the
// store's rate as a share of the raw one (the aim is at least 0.8).
void BM_UploadThroughFileChangeAgainstRaw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchDir dir;
  auto store = open_store(dir.path / "store");
  FileStore& files = *store->stores().file_store;
  RawUploadWriter raw(dir.path / "raw");
  int n = 0;
  Clock::duration store_time{};
  Clock::duration raw_time{};
  for (auto _ : state) {
    const Upload u = upload(n++);
    const OutboxEvent events[] = {event()};
    const FileChange changes[] = {file_change::PutFile{u.file}, file_change::PutVersion{u.version},
                                  file_change::PutEntry{u.row}};
    const auto store_start = Clock::now();
    auto applied = files.apply_file_change(changes, events);
    const auto store_end = Clock::now();
    if (!applied) {
      state.SkipWithError(applied.error().text().c_str());
      break;
    }
    const std::vector<std::string> bodies{write_body(u.file), write_body(u.version), write_body(u.row),
                                          write_body(events[0])};
    const auto raw_start = Clock::now();
    if (!raw.write(u, events[0], bodies)) {
      state.SkipWithError("the raw writer failed");
      break;
    }
    raw_time += Clock::now() - raw_start;
    store_time += store_end - store_start;
    state.SetIterationTime(std::chrono::duration<double>(store_end - store_start).count());
  }
  state.SetItemsProcessed(state.iterations());
  if (state.iterations() > 0 && store_time.count() > 0) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["raw_us"] = std::chrono::duration<double, std::micro>(raw_time).count() / iterations;
    state.counters["store_share_of_raw"] =
        std::chrono::duration<double>(raw_time).count() / std::chrono::duration<double>(store_time).count();
  }
}
BENCHMARK(BM_UploadThroughFileChangeAgainstRaw)->UseManualTime();

// One 50-entry page of a folder of 2,000 files read with list_children, walking the folder page by
// page from a position as the file browser does, and starting over at its end.
void BM_ListChildrenPage(benchmark::State& state) {
  constexpr int kEntries = 2'000;
  constexpr std::uint64_t kPage = 50;
  BenchDir dir;
  auto store = open_store(dir.path);
  FileStore& files = *store->stores().file_store;
  std::vector<FileChange> changes;
  for (int i = 0; i < kEntries; ++i) changes.emplace_back(file_change::PutEntry{upload(i).row});
  if (auto filled = files.apply_file_change(changes, {}); !filled) {
    state.SkipWithError(filled.error().text().c_str());
    return;
  }
  std::optional<ListingKey> after;
  for (auto _ : state) {
    auto page = files.list_children("org", "w", "root", after, kPage);
    if (!page) {
      state.SkipWithError(page.error().text().c_str());
      break;
    }
    after = page->size() < kPage ? std::nullopt
                                 : std::optional(ListingKey{page->back().name_key, page->back().id, page->back().kind});
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPage));
}
BENCHMARK(BM_ListChildrenPage);

void BM_SessionLookupByTokenHash(benchmark::State& state) {
  BenchDir dir;
  auto store = open_store(dir.path);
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
  auto store = open_store(dir.path);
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
