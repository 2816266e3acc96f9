// Appending a message through the conversations core (the id lookup, the message row, the record
// read back and written with its posted event) against a raw sqlite3 loop issuing the same
// statements with bodies encoded beforehand, both on databases opened alike in the same run
// (WAL, synchronous FULL); and reading and writing a message in both JSON forms.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace {

using namespace ruk;
using namespace ruk::conversations;

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-conversations-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

std::unique_ptr<store::sqlite::Connection> open_database(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto conn = store::sqlite::open_local_database(dir / store::sqlite::kDatabaseFileName);
  if (!conn) throw std::runtime_error(conn.error().text());
  return std::move(*conn);
}

ChatMessage person_message(Instant at) {
  ChatMessage m;
  m.id = new_uuid_v7_string();
  m.role = ChatRole::kUser;
  m.parts = {TextPart{"Could you summarise the quarterly report and list the three biggest risks?"}};
  m.created_at = at;
  m.author = ActorRef{ActorKind::kUser, "u1"};
  return m;
}

store::ConversationRecord conversation_record() {
  store::ConversationRecord c;
  c.id = "c1";
  c.organisation_id = "org";
  c.user_id = "u1";
  c.title = "Quarterly report";
  c.created_at = now();
  c.updated_at = c.created_at;
  return c;
}

// The statements of one append issued straight through sqlite3, prepared once: the lookup by id,
// the position check and insert in one write, the record read, and the record with its event in
// one write.
class RawAppender {
 public:
  explicit RawAppender(const std::filesystem::path& dir) : conn_(open_database(dir)), db_(conn_->handle()) {
    prepare(&find_, "SELECT body FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 "
                    "AND id = ?3 ORDER BY seq LIMIT 1");
    prepare(&holder_, "SELECT id FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 "
                      "AND seq = ?3");
    prepare(&insert_, "INSERT INTO conversation_messages (organisation_id, conversation_id, seq, id, body) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)");
    prepare(&read_, "SELECT body FROM conversations WHERE organisation_id = ?1 AND id = ?2");
    prepare(&record_, "INSERT OR REPLACE INTO conversations (organisation_id, id, user_id, workspace_id, body) "
                      "VALUES (?1, ?2, ?3, NULL, ?4)");
    prepare(&event_, "INSERT OR REPLACE INTO outbox (id, shard, created_at_ns, published, body) VALUES (?1, ?2, ?3, 0, ?4)");
  }
  ~RawAppender() {
    for (auto* s : {find_, holder_, insert_, read_, record_, event_}) sqlite3_finalize(s);
  }
  RawAppender(const RawAppender&) = delete;
  RawAppender& operator=(const RawAppender&) = delete;

  bool append(std::int64_t seq, const std::string& id, const std::string& message_body, const std::string& record_body,
              const std::string& event_id, const std::string& event_body) {
    bind3(find_, id);
    const bool found = sqlite3_step(find_) == SQLITE_ROW;
    sqlite3_reset(find_);
    if (found) return false;
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_text(holder_, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(holder_, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(holder_, 3, seq);
    ok = ok && sqlite3_step(holder_) == SQLITE_DONE;
    sqlite3_reset(holder_);
    sqlite3_bind_text(insert_, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert_, 3, seq);
    sqlite3_bind_text(insert_, 4, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 5, message_body.data(), static_cast<int>(message_body.size()), SQLITE_STATIC);
    ok = ok && sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;

    sqlite3_bind_text(read_, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(read_, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_step(read_);
    sqlite3_reset(read_);

    ok = ok && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_text(record_, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(record_, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_bind_text(record_, 3, "u1", -1, SQLITE_STATIC);
    sqlite3_bind_text(record_, 4, record_body.data(), static_cast<int>(record_body.size()), SQLITE_STATIC);
    ok = ok && sqlite3_step(record_) == SQLITE_DONE;
    sqlite3_reset(record_);
    sqlite3_bind_text(event_, 1, event_id.data(), static_cast<int>(event_id.size()), SQLITE_STATIC);
    sqlite3_bind_int64(event_, 2, 3);
    sqlite3_bind_int64(event_, 3, now().unix_nanos());
    sqlite3_bind_text(event_, 4, event_body.data(), static_cast<int>(event_body.size()), SQLITE_STATIC);
    ok = ok && sqlite3_step(event_) == SQLITE_DONE;
    sqlite3_reset(event_);
    return ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  void prepare(sqlite3_stmt** stmt, const char* sql) {
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  void bind3(sqlite3_stmt* s, const std::string& id) {
    sqlite3_bind_text(s, 1, "org", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, "c1", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
  }

  std::unique_ptr<store::sqlite::Connection> conn_;
  sqlite3* db_;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* holder_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* record_ = nullptr;
  sqlite3_stmt* event_ = nullptr;
};

// The reported time is the core's; "raw_us" is the raw loop's time per message and
// "core_share_of_raw" the core's rate as a share of the raw one (the aim is at least 0.8).
void BM_AppendMessageAgainstRaw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchDir dir;
  auto sqlite = std::make_shared<store::sqlite::SqliteStore>(open_database(dir.path / "core"),
                                                             std::make_shared<SystemClock>());
  ConversationServices services;
  services.stores = store::memory::MemoryStore::new_stores();
  store::sqlite::assign_sqlite_stores(services.stores, sqlite);
  services.clock = std::make_shared<SystemClock>();
  services.neighbours = std::make_shared<ConversationNeighbours>();
  store::ConversationRecord record = conversation_record();
  if (!services.stores.conversation_store->put_conversation(record, {})) {
    state.SkipWithError("no conversation");
    return;
  }
  RawAppender raw(dir.path / "raw");
  Clock::duration core_time{};
  Clock::duration raw_time{};
  std::int64_t seq = 0;
  for (auto _ : state) {
    const ChatMessage message = person_message(now());
    const auto core_start = Clock::now();
    auto appended = append_conversation_message(services, record, message, {});
    const auto core_end = Clock::now();
    if (!appended) {
      state.SkipWithError(appended.error().text().c_str());
      break;
    }
    const std::string message_body = store::write_body(
        store::StoredMessage{message.id, seq, message.created_at, serialize_chat_message(message), "[]"});
    const std::string record_body = store::write_body(record);
    const std::string event_body(160, '\x2a');
    const std::string event_id = new_uuid_v7_string();
    const auto raw_start = Clock::now();
    if (!raw.append(seq, message.id, message_body, record_body, event_id, event_body)) {
      state.SkipWithError("the raw loop failed");
      break;
    }
    raw_time += Clock::now() - raw_start;
    core_time += core_end - core_start;
    state.SetIterationTime(std::chrono::duration<double>(core_end - core_start).count());
    ++seq;
  }
  state.SetItemsProcessed(state.iterations());
  if (state.iterations() > 0 && core_time.count() > 0) {
    state.counters["raw_us"] =
        std::chrono::duration<double, std::micro>(raw_time).count() / static_cast<double>(state.iterations());
    state.counters["core_share_of_raw"] =
        std::chrono::duration<double>(raw_time).count() / std::chrono::duration<double>(core_time).count();
  }
}
BENCHMARK(BM_AppendMessageAgainstRaw)->UseManualTime()->Iterations(2000);

ChatMessage reply_with_tools() {
  ChatMessage m = person_message(now());
  m.role = ChatRole::kAssistant;
  ToolCallPart call;
  call.id = "call-1";
  call.name = "search_files";
  call.input = boost::json::object{{"query", "quarterly report"}, {"limit", 20}};
  call.files = {FileRef{"f1", 3, "Q3.csv", "/Reports/Q3.csv", std::nullopt}};
  m.parts.push_back(std::move(call));
  m.parts.push_back(TextPart{std::string(800, 'x')});
  return m;
}

void BM_ChatMessageStorageRoundTrip(benchmark::State& state) {
  const ChatMessage m = reply_with_tools();
  for (auto _ : state) {
    const std::string text = serialize_chat_message(m);
    auto back = parse_chat_message(text);
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatMessageStorageRoundTrip);

void BM_ChatMessageApiForm(benchmark::State& state) {
  const ChatMessage m = reply_with_tools();
  for (auto _ : state) {
    std::string text = json::write(chat_message_to_value(m));
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatMessageApiForm);

}  // namespace
