// The store hot paths (message append with its outbox event, session lookup by token hash, job
// enqueue) on the memory store and on the SQLite store, registered in pairs so the figures print
// side by side; and the memory store's records of collections (a write with its indexes, a shard
// scan over a large collection).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/record_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace {

using namespace ruk::store;

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-store-memory-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// A bundle and whatever keeps it alive.
struct Subject {
  std::unique_ptr<BenchDir> dir;
  Stores stores;
};

struct Memory {
  static Subject open() { return Subject{nullptr, memory::MemoryStore::new_stores()}; }
};

struct Sqlite {
  static Subject open() {
    Subject s{std::make_unique<BenchDir>(), {}};
    auto conn = sqlite::open_local_database(s.dir->path / sqlite::kDatabaseFileName);
    if (!conn) throw std::runtime_error(conn.error().text());
    auto store = std::make_shared<sqlite::SqliteStore>(std::move(*conn), std::make_shared<ruk::SystemClock>());
    sqlite::assign_sqlite_stores(s.stores, store);
    return s;
  }
};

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

// A message appended, then its event recorded, as the conversation core does.
template <class Store>
void BM_Append(benchmark::State& state) {
  Subject subject = Store::open();
  std::int64_t seq = 0;
  for (auto _ : state) {
    const StoredMessage m{ruk::new_uuid_v7_string(), seq++, ruk::now(),
                          R"({"role":"user","parts":[{"type":"text","text":"hello there"}]})", "[]"};
    const OutboxEvent events[] = {event()};
    auto appended = subject.stores.conversation_store->append_message("org", "c1", m);
    auto recorded = subject.stores.outbox_store->append_outbox(events);
    if (!appended || !recorded) state.SkipWithError("append failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append<Memory>)->Name("append/memory")->UseRealTime();
BENCHMARK(BM_Append<Sqlite>)->Name("append/sqlite")->UseRealTime();

template <class Store>
void BM_SessionLookup(benchmark::State& state) {
  Subject subject = Store::open();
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
    (void)subject.stores.session_store->create_session(s);
    hashes.push_back(s.token_hash);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = subject.stores.session_store->get_session(hashes[i++ % hashes.size()]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionLookup<Memory>)->Name("session_lookup/memory");
BENCHMARK(BM_SessionLookup<Sqlite>)->Name("session_lookup/sqlite");

template <class Store>
void BM_JobEnqueue(benchmark::State& state) {
  Subject subject = Store::open();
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
    auto r = subject.stores.job_store->create_job(j, std::chrono::hours(24 * 7));
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobEnqueue<Memory>)->Name("job_enqueue/memory")->UseRealTime();
BENCHMARK(BM_JobEnqueue<Sqlite>)->Name("job_enqueue/sqlite")->UseRealTime();

// A record as the record code writes it: a few fields, three indexed values and two people.
StoredRecord collection_record(const CollectionKey& key, std::string id) {
  StoredRecord r;
  r.organisation_id = key.organisation_id;
  r.workspace_id = key.workspace_id;
  r.collection_id = key.collection_id;
  r.fields = R"({"title":"Write the quarterly report","status":"doing","owner":"u1","estimate":3})";
  r.schema = "sha256:schema";
  r.created_by = {ActorType::kUser, "u1"};
  r.updated_by = r.created_by;
  r.created_at = ruk::now();
  r.updated_at = r.created_at;
  r.revision = 1;
  r.indexed = {{"created_at", "2024-05-01T10:00:00Z"}, {"status", "doing"}, {"title", "write the quarterly report"}};
  r.people = {{"u1", "created_by"}, {"u1", "field:owner"}};
  r.id = std::move(id);
  return r;
}

const CollectionKey kTasks{"org", "space", "tasks"};

// Creating a record: the guarded insert, its usage, its record- and people-index entries and its
// event, in one critical section.
void BM_WriteRecord(benchmark::State& state) {
  Stores stores = memory::MemoryStore::new_stores();
  for (auto _ : state) {
    const OutboxEvent events[] = {event()};
    auto refused = stores.record_store->write_record(
        record_write::Create{collection_record(kTasks, ruk::new_uuid_v7_string())}, events);
    if (!refused || *refused) state.SkipWithError("write refused");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRecord)->Name("write_record/memory")->UseRealTime();

// Updating one of 10,000 records: one indexed value changes, so one index entry moves.
void BM_UpdateRecord(benchmark::State& state) {
  Stores stores = memory::MemoryStore::new_stores();
  std::vector<StoredRecord> records;
  for (int i = 0; i < 10'000; ++i) {
    records.push_back(collection_record(kTasks, ruk::new_uuid_v7_string()));
    (void)stores.record_store->write_record(record_write::Create{records.back()}, {});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    StoredRecord& current = records[i++ % records.size()];
    StoredRecord next = current;
    ++next.revision;
    next.indexed.erase({"status", current.revision % 2 ? "doing" : "done"});
    next.indexed.insert({"status", current.revision % 2 ? "done" : "doing"});
    const OutboxEvent events[] = {event()};
    auto refused = stores.record_store->write_record(record_write::Update{current, next}, events);
    if (!refused || *refused) state.SkipWithError("write refused");
    current = std::move(next);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateRecord)->Name("update_record/memory")->UseRealTime();

// One shard of a 100,000-record collection, read page by page as the sweeps do.
void BM_ShardScan(benchmark::State& state) {
  Stores stores = memory::MemoryStore::new_stores();
  for (int i = 0; i < 100'000; ++i)
    (void)stores.record_store->write_record(
        record_write::Create{collection_record(kTasks, ruk::new_uuid_v7_string())}, {});
  std::uint32_t shard = 0;
  for (auto _ : state) {
    std::optional<std::string> after;
    std::size_t read = 0;
    for (;;) {
      auto page = stores.record_store->list_shard_records(kTasks, shard, after, 500);
      if (!page || page->empty()) break;
      read += page->size();
      after = page->back().id;
    }
    benchmark::DoNotOptimize(read);
    shard = (shard + 1) % 16;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShardScan)->Name("shard_scan_100k/memory")->Unit(benchmark::kMillisecond);

}  // namespace
