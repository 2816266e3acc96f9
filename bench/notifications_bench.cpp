// Notifications: one page of an inbox of 10,000 notifications (p50 and p99), and the read marking
// of a conversation of 500 messages whose notifications are all unread, on each store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ruk/core/domain/notifications.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace {

using namespace ruk;
using namespace std::chrono_literals;

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-notifications-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

struct Inbox {
  std::unique_ptr<BenchDir> dir;
  store::Stores stores;
};

Inbox memory_inbox() { return {nullptr, store::memory::memory_bundle(store::memory::MemoryStore::create())}; }

Inbox sqlite_inbox() {
  Inbox inbox{std::make_unique<BenchDir>(), store::memory::memory_bundle(store::memory::MemoryStore::create())};
  auto conn = store::sqlite::open_local_database(inbox.dir->path / store::sqlite::kDatabaseFileName);
  if (!conn) std::abort();
  auto sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*conn), std::shared_ptr<const Clock>(
                                                                                  std::shared_ptr<const Clock>(), &system_clock()));
  store::sqlite::assign_sqlite_stores(inbox.stores, sqlite);
  return inbox;
}

void fill(store::PeopleStore& people, int count, const std::string& conversation) {
  const Instant now = system_clock().now();
  for (int i = 0; i < count; ++i) {
    store::NotificationRecord r;
    r.organisation_id = "o1";
    r.user_id = "u1";
    char id[16];
    std::snprintf(id, sizeof id, "n%06d", i);
    r.id = id;
    r.workspace_id = "s1";
    r.conversation_id = conversation;
    r.message_id = "m" + std::to_string(i);
    r.message_seq = i + 1;
    r.created_at = now;
    r.expires_at = now.plus(90 * 24h);
    if (!people.put_notification(r, {})) std::abort();
  }
}

template <Inbox (*Open)()>
void BM_InboxPage(benchmark::State& state) {
  Inbox inbox = Open();
  fill(*inbox.stores.people_store, 10'000, "c1");
  const std::set<std::string> spaces{"s1"};
  std::vector<double> micros;
  int page = 0;
  for (auto _ : state) {
    // Pages from the newest and from deep inside the inbox, as clients scroll.
    std::optional<std::string> cursor;
    if (page++ % 2 == 1) cursor = "n00" + std::to_string(1000 + page % 8000);
    const auto start = std::chrono::steady_clock::now();
    auto listed = domain::list_inbox(*inbox.stores.people_store, "o1", "u1", {cursor, 25}, spaces, system_clock().now());
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!listed) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_InboxPage<memory_inbox>)->Name("InboxPage/Memory")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InboxPage<sqlite_inbox>)->Name("InboxPage/Sqlite")->Unit(benchmark::kMicrosecond);

// The 500 notifications of a conversation, all unread; reading through its last message marks the
// newest 200 of them (the marking's window).
template <Inbox (*Open)()>
void BM_ReadConversation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Inbox inbox = Open();
    fill(*inbox.stores.people_store, 500, "c1");
    state.ResumeTiming();
    auto marked = domain::mark_notifications_read_through(
        *inbox.stores.people_store, "o1", "u1", "c1", 500, system_clock().now(),
        [] { return store::StoreResult<std::vector<std::pair<std::string, std::int64_t>>>(); });
    if (!marked || marked->size() != 200) state.SkipWithError("marking failed");
    state.PauseTiming();
    inbox = Inbox{};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadConversation<memory_inbox>)->Name("ReadConversation/Memory")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadConversation<sqlite_inbox>)->Name("ReadConversation/Sqlite")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
