#include "ruk/core/relay/event_relay.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/jobs/support/sqlite_store.hpp"
#include "ruk/base/manual_clock.hpp"

namespace ruk::relay {
namespace {

using namespace std::chrono_literals;

// The SQLite store's outbox behind a wrapper that can make one shard's listing fail.
class FailableOutbox final : public store::OutboxStore {
 public:
  void add(std::int32_t shard, std::string id, Instant created_at) { add_many(shard, {std::move(id)}, created_at); }
  void add_many(std::int32_t shard, const std::vector<std::string>& ids, Instant created_at) {
    std::vector<store::OutboxEvent> rows;
    for (const std::string& id : ids) {
      store::OutboxEvent row;
      row.id = id;
      row.shard = shard;
      row.created_at = created_at;
      rows.push_back(std::move(row));
      shards_[id] = shard;
    }
    ASSERT_TRUE(sqlite_.store()->stores().outbox_store->append_outbox(rows));
  }
  bool published(const std::string& id) {
    const auto page = sqlite_.store()->stores().outbox_store->list_unpublished_outbox(shards_.at(id), std::nullopt,
                                                                                       Instant::max(), 100'000);
    const auto& events = page.value().events;
    return std::none_of(events.begin(), events.end(), [&](const store::OutboxEvent& e) { return e.id == id; });
  }
  std::optional<std::int32_t> failing_shard;
  std::atomic<int> list_calls{0};

  store::StoreResult<void> append_outbox(std::span<const store::OutboxEvent> events) override {
    return sqlite_.store()->stores().outbox_store->append_outbox(events);
  }
  store::StoreResult<void> mark_outbox_published(const std::string& id, store::Ttl retention) override {
    EXPECT_EQ(retention, 60s);
    return sqlite_.store()->stores().outbox_store->mark_outbox_published(id, retention);
  }
  store::StoreResult<store::OutboxPage> list_unpublished_outbox(std::int32_t shard, const std::optional<std::string>& after,
                                                                Instant created_before, std::uint64_t limit) override {
    ++list_calls;
    if (failing_shard == shard) return fail(store::StoreError::transient("database is locked"));
    return sqlite_.store()->stores().outbox_store->list_unpublished_outbox(shard, after, created_before, limit);
  }

 private:
  jobs::testing::TempSqliteStore sqlite_;
  std::map<std::string, std::int32_t> shards_;
};

class RecordingHandler final : public FileScanHandler {
 public:
  std::vector<std::string> seen;
  std::map<std::string, int> failures_left;  // id -> how many more times to fail it (-1: always)
  std::set<std::string> refused;             // ids whose failures are permanent refusals
  Result<void, HandlerError> handle_scan_result(const store::OutboxEvent& row) override {
    seen.push_back(row.id);
    if (auto it = failures_left.find(row.id); it != failures_left.end() && it->second != 0) {
      --it->second;
      if (refused.contains(row.id)) return fail(HandlerError::permanent("undecodable event"));
      return fail(HandlerError::transient("scanner unavailable"));
    }
    return {};
  }
};

class FakeIndex final : public SearchBackfill {
 public:
  explicit FakeIndex(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path search_index_dir() const override { return dir_; }
  Result<void, std::string> backfill_organisation_index(const std::string& id) override {
    if (id == failing) return fail(std::string("index broken"));
    backfilled.push_back(id);
    return {};
  }
  Result<void, std::string> commit_search_index() override {
    ++commits;
    return {};
  }
  std::vector<std::string> backfilled;
  int commits = 0;
  std::string failing;

 private:
  std::filesystem::path dir_;
};

std::string row_id(int n) { return fmt::format("{:08d}", n); }

class EventRelayTest : public ::testing::Test {
 protected:
  EventRelayTest() {
    std::filesystem::create_directories(dir_);
    for (int i = 0; i < 150; ++i) organisations_.push_back(fmt::format("org{:03d}", i));
  }
  ~EventRelayTest() override { std::filesystem::remove_all(dir_); }

  RelaySettings settings(bool with_index = false) {
    RelaySettings s;
    s.outbox = outbox;
    s.handler = handler;
    s.clock = clock;
    if (with_index) {
      s.backfill = BackfillContext{index, [this](const store::PageRequest& request) {
                                     store::Page<store::OrganisationRecord> page;
                                     EXPECT_EQ(request.limit, 100u);
                                     auto it = organisations_.begin();
                                     if (request.cursor) it = std::upper_bound(it, organisations_.end(), *request.cursor);
                                     for (; it != organisations_.end() && page.items.size() < request.limit; ++it) {
                                       store::OrganisationRecord org;
                                       org.id = *it;
                                       page.items.push_back(org);
                                     }
                                     if (it != organisations_.end()) page.next_cursor = page.items.back().id;
                                     return store::StoreResult<store::Page<store::OrganisationRecord>>(page);
                                   }};
    }
    return s;
  }
  void write_checkpoint(std::string_view text) { std::ofstream(dir_ / "checkpoint") << text; }

  // Declared first: the index below is built on it.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("ruk-relay-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::vector<std::string> organisations_;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<FailableOutbox> outbox = std::make_shared<FailableOutbox>();
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  std::shared_ptr<FakeIndex> index = std::make_shared<FakeIndex>(dir_);
};

TEST_F(EventRelayTest, BackfillRunsOncePerDataDirectory) {
  EXPECT_EQ(EventRelay(settings(true)).backfill(), BackfillOutcome::kCompleted);
  EXPECT_EQ(index->backfilled, organisations_);
  EXPECT_EQ(index->commits, 150);
  EXPECT_EQ(read_index_checkpoint(dir_).value(), 1u);
  EXPECT_EQ(std::filesystem::status(dir_ / "checkpoint").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_EQ(EventRelay(settings(true)).backfill(), BackfillOutcome::kAlreadyDone);
  EXPECT_EQ(index->backfilled.size(), 150u);
  EXPECT_EQ(EventRelay(settings(false)).backfill(), BackfillOutcome::kNoIndex);
}

TEST_F(EventRelayTest, CheckpointTexts) {
  struct Case {
    std::string_view text;
    BackfillOutcome outcome;
  };
  const Case cases[] = {
      {"1\n", BackfillOutcome::kAlreadyDone}, {"+1", BackfillOutcome::kAlreadyDone},
      {" 1 ", BackfillOutcome::kAlreadyDone}, {"0", BackfillOutcome::kCompleted},
      {"2", BackfillOutcome::kCompleted},     {"one", BackfillOutcome::kGivenUp},
      {"-1", BackfillOutcome::kGivenUp},      {"", BackfillOutcome::kGivenUp},
  };
  for (const Case& c : cases) {
    index = std::make_shared<FakeIndex>(dir_);
    write_checkpoint(c.text);
    EXPECT_EQ(EventRelay(settings(true)).backfill(), c.outcome) << '"' << c.text << '"';
    EXPECT_EQ(index->backfilled.empty(), c.outcome != BackfillOutcome::kCompleted) << c.text;
  }
  write_checkpoint("one");
  EXPECT_EQ(read_index_checkpoint(dir_).error(), "the checkpoint isn't a number");
}

TEST_F(EventRelayTest, FailedBackfillWritesNoCheckpointAndStartsOverNextTime) {
  index->failing = "org120";
  EXPECT_EQ(EventRelay(settings(true)).backfill(), BackfillOutcome::kGivenUp);
  EXPECT_EQ(index->backfilled.size(), 120u);
  EXPECT_FALSE(read_index_checkpoint(dir_).value());
  index->failing.clear();
  index->backfilled.clear();
  EXPECT_EQ(EventRelay(settings(true)).backfill(), BackfillOutcome::kCompleted);
  EXPECT_EQ(index->backfilled.front(), "org000");
}

TEST_F(EventRelayTest, RelaysInShardThenIdOrderAcrossPages) {
  const Instant t = clock->now().minus(1s);
  std::vector<std::string> many;
  for (int i = 0; i < 1001; ++i) many.push_back(row_id(10'000 + i));
  outbox->add_many(3, many, t);
  outbox->add(0, row_id(2), t);
  outbox->add(0, row_id(1), t);
  outbox->add(15, row_id(0), t);
  EventRelay relay(settings());
  const PassReport report = relay.relay_pass();
  EXPECT_EQ(report.relayed, 1004u);
  ASSERT_EQ(handler->seen.size(), 1004u);
  EXPECT_EQ(handler->seen[0], row_id(1));
  EXPECT_EQ(handler->seen[1], row_id(2));
  EXPECT_EQ(handler->seen[2], row_id(10'000));
  EXPECT_EQ(handler->seen.back(), row_id(0));
  EXPECT_TRUE(std::is_sorted(handler->seen.begin() + 2, handler->seen.end() - 1));
  EXPECT_TRUE(outbox->published(row_id(11'000)));
}

TEST_F(EventRelayTest, RowsNewerThanThePassCutOffWaitForTheNextPass) {
  outbox->add(1, row_id(1), clock->now().minus(1s));
  outbox->add(9, row_id(2), clock->now().plus(1s));  // written while the pass runs
  EventRelay relay(settings());
  relay.relay_pass();
  EXPECT_EQ(handler->seen, std::vector<std::string>{row_id(1)});
  clock->advance(2s);
  relay.relay_pass();
  EXPECT_EQ(handler->seen.back(), row_id(2));
}

// A failure ends the whole pass: the row, the rows after it and the higher shards wait for the
// next pass, which hands them over in (shard, id) order.
TEST_F(EventRelayTest, FailureEndsThePassAndTheNextPassResumesInOrder) {
  const Instant t = clock->now().minus(1s);
  outbox->add(2, row_id(1), t);
  outbox->add(2, row_id(2), t);
  outbox->add(5, row_id(3), t);
  handler->failures_left[row_id(1)] = 1;
  EventRelay relay(settings());

  PassReport first = relay.relay_pass();
  EXPECT_TRUE(first.ended_by_failure);
  EXPECT_EQ(handler->seen, (std::vector<std::string>{row_id(1)}));

  EXPECT_FALSE(relay.relay_pass().ended_by_failure);
  EXPECT_EQ(handler->seen, (std::vector<std::string>{row_id(1), row_id(1), row_id(2), row_id(3)}));
  for (int id : {1, 2, 3}) EXPECT_TRUE(outbox->published(row_id(id)));
}

// Guards against a healthy event being set aside for the life of the process because a transient
// failure outlasted a few passes: it is retried, in its place, for as long as the failure lasts.
TEST_F(EventRelayTest, TransientFailuresAreNeverSetAside) {
  const Instant t = clock->now().minus(1s);
  outbox->add(4, row_id(1), t);
  outbox->add(4, row_id(2), t);
  handler->failures_left[row_id(1)] = 20;
  RelaySettings s = settings();
  s.max_row_failures = 3;
  EventRelay relay(s);
  for (int pass = 0; pass < 20; ++pass) {
    const PassReport report = relay.relay_pass();
    EXPECT_TRUE(report.ended_by_failure);
    EXPECT_EQ(report.set_aside, 0u);
  }
  EXPECT_FALSE(outbox->published(row_id(2))) << "the rows after it wait in order";
  relay.relay_pass();
  EXPECT_TRUE(outbox->published(row_id(1)));
  EXPECT_TRUE(outbox->published(row_id(2)));

  // The store failing works the same way.
  outbox->add(0, row_id(3), t);
  outbox->failing_shard = 0;
  for (int pass = 0; pass < 5; ++pass) EXPECT_TRUE(relay.relay_pass().ended_by_failure);
  outbox->failing_shard.reset();
  relay.relay_pass();
  EXPECT_TRUE(outbox->published(row_id(3)));
}

// Guards against one poison event stopping the relay for ever: a row the handler refuses as
// permanent is set aside after bounded passes, and logged.
TEST_F(EventRelayTest, RowRefusedAsPermanentIsSetAsideAfterBoundedPasses) {
  const Instant t = clock->now().minus(1s);
  outbox->add(4, row_id(1), t);
  outbox->add(4, row_id(2), t);
  outbox->add(9, row_id(3), t);
  handler->failures_left[row_id(1)] = -1;  // always
  handler->refused.insert(row_id(1));
  RelaySettings s = settings();
  s.max_row_failures = 3;
  EventRelay relay(s);
  for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(relay.relay_pass().ended_by_failure);
  EXPECT_FALSE(outbox->published(row_id(2)));
  const PassReport third = relay.relay_pass();
  EXPECT_EQ(third.set_aside, 1u);
  EXPECT_FALSE(third.ended_by_failure);
  EXPECT_TRUE(outbox->published(row_id(2)));
  EXPECT_TRUE(outbox->published(row_id(3)));
  EXPECT_FALSE(outbox->published(row_id(1))) << "set aside, not lost: the next start tries it again";
  const std::size_t seen = handler->seen.size();
  relay.relay_pass();
  EXPECT_EQ(handler->seen.size(), seen) << "a set-aside row is not handed over again";
}

// Guards against the checkpoint landing in the working directory when the index has no directory.
TEST_F(EventRelayTest, CheckpointDirectoryMustBeAbsolute) {
  const bool stray_before = std::filesystem::exists("checkpoint");
  for (const std::filesystem::path& dir : {std::filesystem::path(), std::filesystem::path("index"),
                                          std::filesystem::path("./")}) {
    EXPECT_FALSE(write_index_checkpoint(dir, 1)) << dir;
    EXPECT_FALSE(read_index_checkpoint(dir)) << dir;
    index = std::make_shared<FakeIndex>(dir);
    EXPECT_EQ(EventRelay(settings(true)).backfill(), BackfillOutcome::kGivenUp) << dir;
    EXPECT_TRUE(index->backfilled.empty());
  }
  EXPECT_EQ(std::filesystem::exists("checkpoint"), stray_before);
  EXPECT_FALSE(std::filesystem::exists("checkpoint.tmp"));
  EXPECT_FALSE(std::filesystem::exists("index"));
}

TEST_F(EventRelayTest, ShutdownDuringThePauseEndsTheTaskAtOnce) {
  RelaySettings s = settings();
  s.pause = 10s;
  EventRelay relay(s);
  std::stop_source shutdown;
  auto done = std::async(std::launch::async, [&] { relay.run(shutdown.get_token()); });
  while (outbox->list_calls < 16) std::this_thread::sleep_for(1ms);  // the first pass ran
  shutdown.request_stop();
  EXPECT_EQ(done.wait_for(2s), std::future_status::ready);
}

}  // namespace
}  // namespace ruk::relay
