// The queue advance over both stores: entries start one after another as runs end, a live run is
// left alone and a stale one taken over, failed turns pause the queue, and failed deliveries skip
// the entry or put it back and pause, with the people gate deciding which.
#include <map>

#include "conversation_fixture.hpp"
#include "ruk/core/conversations/conversation_queue.hpp"
#include "ruk/core/conversations/queue_advance.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"

namespace ruk::conversations::testing {
namespace {

using namespace std::chrono_literals;

// Delivers every entry except those whose text names a scripted failure; records what it saw.
class ScriptedDelivery : public ConversationNeighbours {
 public:
  ConversationResult<void> deliver_queued_message(const ConversationServices&, const store::ConversationRecord&,
                                                  const store::QueuedMessageRecord& entry,
                                                  const std::string& run_id) override {
    delivered.emplace_back(entry.text, run_id);
    if (auto it = failures.find(entry.text); it != failures.end()) return fail(it->second);
    return {};
  }
  std::map<std::string, ConversationError> failures;
  std::vector<std::pair<std::string, std::string>> delivered;  // text, run id
};

class QueueAdvance : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    neighbours_ = delivery_;
    alice_ = add_user("alice");
    add_space("ws", {"alice"});
    conversation_ = add_conversation("c1", "alice");
  }

  void queue(const std::string& text, std::vector<std::string> agents = {}) {
    QueuedMessageInput input{.text = text};
    input.turn_agents = std::move(agents);
    ASSERT_TRUE(queue_message(services(), alice_, conversation_, std::move(input)).has_value());
  }

  std::optional<StartedQueuedMessage> advance() { return advance_queue(services(), "org", "c1").value(); }

  store::QueueSnapshot snapshot() { return stores_.conversation_ux_store->list_queued_messages("org", "c1").value(); }

  // The run holding the conversation, if any (probing frees it again).
  std::optional<std::string> holder() {
    auto claim = stores_.conversation_store->claim_conversation_run("org", "c1", {"probe", std::nullopt, clock_->now()});
    if (!claim.value()) {
      (void)stores_.conversation_store->delete_conversation_run("org", "c1", "probe");
      return std::nullopt;
    }
    return claim.value()->run_id;
  }

  std::shared_ptr<ScriptedDelivery> delivery_ = std::make_shared<ScriptedDelivery>();
  Caller alice_;
  store::ConversationRecord conversation_;
};

TEST_P(QueueAdvance, EntriesStartOneAfterAnotherAsRunsEnd) {
  queue("a");
  queue("b");
  const auto first = advance().value();
  EXPECT_EQ(holder(), first.run_id);
  EXPECT_EQ(advance(), std::nullopt);  // the run is held: nothing more starts
  EXPECT_EQ(snapshot().messages.size(), 1u);

  ASSERT_TRUE(finish_run_and_advance(services(), "org", "c1", first.run_id, std::nullopt).has_value());
  ASSERT_EQ(delivery_->delivered.size(), 2u);
  EXPECT_EQ(delivery_->delivered[1].first, "b");
  const std::string second_run = delivery_->delivered[1].second;
  EXPECT_NE(second_run, first.run_id);
  EXPECT_EQ(holder(), second_run);

  ASSERT_TRUE(finish_run_and_advance(services(), "org", "c1", second_run, std::nullopt).has_value());
  EXPECT_EQ(holder(), std::nullopt);
  EXPECT_EQ(delivery_->delivered.size(), 2u);
}

// A live run keeps the conversation; one left by a crash (no job, claimed over 30 s ago) is taken over.
TEST_P(QueueAdvance, LiveRunsAreLeftAloneAndStaleOnesTakenOver) {
  queue("a");
  ASSERT_FALSE(stores_.conversation_store->claim_conversation_run("org", "c1", {"old", std::nullopt, clock_->now()})
                   .value()
                   .has_value());
  EXPECT_EQ(advance(), std::nullopt);
  EXPECT_EQ(holder(), "old");
  clock_->advance(31s);
  const auto started = advance();
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(holder(), started->run_id);
}

// A stopped turn pauses a waiting queue and starts nothing; a failed one leaves an empty queue unpaused.
TEST_P(QueueAdvance, FailedTurnsPauseAWaitingQueue) {
  ASSERT_TRUE(stores_.conversation_store->claim_conversation_run("org", "c1", {"r1", std::nullopt, clock_->now()})
                  .has_value());
  ASSERT_TRUE(finish_run_and_advance(services(), "org", "c1", "r1", store::QueuePauseReason::kFailed).has_value());
  EXPECT_EQ(snapshot().paused_reason, std::nullopt);

  queue("a");
  queue("b");
  ASSERT_TRUE(stores_.conversation_store->claim_conversation_run("org", "c1", {"r2", std::nullopt, clock_->now()})
                  .has_value());
  ASSERT_TRUE(finish_run_and_advance(services(), "org", "c1", "r2", store::QueuePauseReason::kStopped).has_value());
  EXPECT_EQ(snapshot().paused_reason, store::QueuePauseReason::kStopped);
  EXPECT_EQ(holder(), std::nullopt);
  EXPECT_EQ(advance(), std::nullopt);
  EXPECT_TRUE(delivery_->delivered.empty());
}

// Resuming clears the pause and starts the first entry; a queue that is not paused is only advanced.
TEST_P(QueueAdvance, ResumeClearsThePauseAndStarts) {
  queue("a");
  queue("b");
  ASSERT_TRUE(pause_queue_after_failure(services(), "org", "c1", "r1", store::QueuePauseReason::kStopped).value());
  EXPECT_EQ(advance(), std::nullopt);
  const auto started = resume_conversation_queue(services(), conversation_).value();
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(delivery_->delivered.at(0).first, "a");
  EXPECT_EQ(snapshot().paused_reason, std::nullopt);
  // Not paused, the run held: no event, nothing starts.
  EXPECT_EQ(resume_conversation_queue(services(), conversation_).value(), std::nullopt);
  EXPECT_EQ(delivery_->delivered.size(), 1u);
}

// A failed delivery: with the people gate open, a lost reader or an invalid agent skips the entry
// (the latter with a notice); otherwise the entry goes back with a raised version and the queue pauses.
TEST_P(QueueAdvance, FailedDeliveriesSkipOrPause) {
  struct Case {
    const char* name;
    ConversationError error;
    bool gate_open;
    bool skipped;
  };
  const Case cases[] = {
      {"gone, gate open", ConversationError::not_found("conversation"), true, true},
      {"gone, gate closed", ConversationError::not_found("conversation"), false, false},
      {"invalid agent, gate open", ConversationError::refusal(422, "invalid_agent", "x"), true, true},
      {"invalid agent, gate closed", ConversationError::refusal(422, "invalid_agent", "x"), false, false},
      {"busy", ConversationError::refusal(409, "run_in_progress", "x"), true, false},
      {"unavailable", ConversationError::refusal(503, "agent_unavailable", "x"), true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gate_open && !gate_) open_people_gate();
    if (!c.gate_open) gate_.reset();
    conversation_ = add_conversation("c" + std::to_string(++n), "alice");
    const std::string id = conversation_.id;
    delivery_->failures = {{"bad", c.error}};
    delivery_->delivered.clear();
    queue("bad", {"x"});
    queue("good");
    const auto before = stores_.conversation_ux_store->list_queued_messages("org", id).value().messages.front();

    const auto started = advance_queue(services(), "org", id).value();
    const auto after = stores_.conversation_ux_store->list_queued_messages("org", id).value();
    if (c.skipped) {
      ASSERT_TRUE(started.has_value());
      EXPECT_EQ(delivery_->delivered.back(), (std::pair<std::string, std::string>{"good", started->run_id}));
      EXPECT_TRUE(after.messages.empty());
      EXPECT_EQ(after.paused_reason, std::nullopt);
    } else {
      EXPECT_EQ(started, std::nullopt);
      ASSERT_EQ(after.messages.size(), 2u);
      EXPECT_EQ(after.messages.front().id, before.id);
      EXPECT_EQ(after.messages.front().version, before.version + 1);
      EXPECT_EQ(after.messages.front().position, before.position);
      EXPECT_EQ(after.paused_reason, store::QueuePauseReason::kFailed);
      EXPECT_EQ(delivery_->delivered.size(), 1u);
    }
    const auto rows = stores_.conversation_store->list_messages("org", id).value();
    const bool notice_expected = c.skipped && c.error.code == "invalid_agent";
    ASSERT_EQ(rows.size(), notice_expected ? 1u : 0u);
    if (notice_expected) {
      const auto notice = parse_stored_chat_message(rows[0].chat_json, conversation_)->notice.value();
      EXPECT_EQ(notice.kind, SystemNoticeKind::kAgentDisabled);
      EXPECT_EQ(notice.participants, std::vector<std::string>{"agent:x"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, QueueAdvance, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);

}  // namespace
}  // namespace ruk::conversations::testing
