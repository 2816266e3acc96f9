// The single run of a conversation: when a claim is stale, waiting for a live run, the claim
// released on early exits, and queuing the agent's turn as a job.
#include <boost/json/parse.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "conversation_fixture.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/conversation_runs.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/turn_store.hpp"

namespace ruk::conversations::testing {
namespace {

using namespace std::chrono_literals;

class ConversationRuns : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    owner_ = add_user("u1");
    add_space("ws", {"u1"});
    conversation_ = add_conversation("c1", "u1");
  }

  // A claim of `run_id` taken `age` ago, with its job in `status` (no job for none).
  store::StoredClaim hold(const std::string& run_id, std::chrono::seconds age,
                          std::optional<store::JobStatus> status = std::nullopt,
                          std::optional<std::chrono::seconds> heartbeat_age = std::nullopt) {
    const store::StoredClaim claim{run_id, std::nullopt, clock_->now().minus(age)};
    EXPECT_FALSE(stores_.conversation_store->claim_conversation_run("org", "c1", claim).value().has_value());
    if (status) {
      store::JobRecord job;
      job.id = run_id;
      job.job_type = "agent.turn";
      job.organisation_id = "org";
      job.status = *status;
      job.max_attempts = 1;
      job.created_at = clock_->now().minus(age);
      if (heartbeat_age) job.heartbeat_at = clock_->now().minus(*heartbeat_age);
      EXPECT_TRUE(stores_.job_store->save_job(job, std::chrono::hours(24)).has_value());
    }
    return claim;
  }

  std::optional<std::string> holder() {
    auto claim = stores_.conversation_store->claim_conversation_run("org", "c1", {"probe", std::nullopt, clock_->now()});
    if (!claim.value()) {
      (void)stores_.conversation_store->delete_conversation_run("org", "c1", "probe");
      return std::nullopt;
    }
    return claim.value()->run_id;
  }

  Caller owner_;
  store::ConversationRecord conversation_;
};

TEST_P(ConversationRuns, StalenessOfAClaim) {
  struct Case {
    const char* name;
    std::chrono::seconds claimed_ago;
    std::optional<store::JobStatus> job;
    std::optional<std::chrono::seconds> heartbeat_ago;
    bool stale;
  };
  const Case cases[] = {
      {"no job, 30 s", 30s, std::nullopt, std::nullopt, false},
      {"no job, 31 s", 31s, std::nullopt, std::nullopt, true},
      {"queued for long", 5000s, store::JobStatus::kQueued, std::nullopt, false},
      {"running, heartbeat 10 s ago", 60s, store::JobStatus::kRunning, 10s, false},
      {"running, heartbeat 120 s ago", 600s, store::JobStatus::kRunning, 120s, false},
      {"running, heartbeat 121 s ago", 600s, store::JobStatus::kRunning, 121s, true},
      {"running, no heartbeat or start", 1s, store::JobStatus::kRunning, std::nullopt, true},
      {"running, heartbeat in the future", 1s, store::JobStatus::kRunning, -30s, false},
      {"finished", 1s, store::JobStatus::kSucceeded, std::nullopt, true},
      {"cancelled", 1s, store::JobStatus::kCancelled, std::nullopt, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string run = "run" + std::to_string(n++);
    const auto claim = hold(run, c.claimed_ago, c.job, c.heartbeat_ago);
    auto stale = is_run_claim_stale(services(), claim);
    ASSERT_TRUE(stale.has_value()) << c.name;
    EXPECT_EQ(*stale, c.stale) << c.name;
    ASSERT_TRUE(stores_.conversation_store->delete_conversation_run("org", "c1", run).has_value());
  }
}

TEST_P(ConversationRuns, FreeConversationIsClaimedAtOnce) {
  auto claim = wait_for_run_to_finish(services(), conversation_, "r1", "client-1");
  ASSERT_TRUE(claim.has_value());
  EXPECT_EQ(claim->run_id(), "r1");
  EXPECT_TRUE(claim->own());
  EXPECT_TRUE(pacing_.sleeps.empty());
  claim->keep();
  EXPECT_EQ(holder(), "r1");
}

// A run answering with a heartbeat 10 s old: checks every 100 ms for 2 s, then "run_in_progress".
TEST_P(ConversationRuns, LiveRunRefusesAfterTwoSeconds) {
  hold("busy", 60s, store::JobStatus::kRunning, 10s);
  auto claim = wait_for_run_to_finish(services(), conversation_, "r2", std::nullopt);
  ASSERT_FALSE(claim.has_value());
  EXPECT_EQ(claim.error().status, 409);
  EXPECT_EQ(claim.error().code, "run_in_progress");
  EXPECT_EQ(claim.error().message, "the assistant is still answering in this chat; wait for its reply or stop it");
  EXPECT_EQ(pacing_.sleeps, std::vector<std::chrono::milliseconds>(20, 100ms));
  EXPECT_EQ(holder(), "busy");
}

TEST_P(ConversationRuns, RunEndingMeanwhileIsFollowedByTheNextClaim) {
  hold("busy", 60s, store::JobStatus::kRunning, 10s);
  pacing_.during_sleep = [&] {
    if (pacing_.sleeps.size() == 10) (void)stores_.conversation_store->delete_conversation_run("org", "c1", "busy");
  };
  auto claim = wait_for_run_to_finish(services(), conversation_, "r2", std::nullopt);
  ASSERT_TRUE(claim.has_value());
  EXPECT_EQ(pacing_.sleeps.size(), 10u);
  claim->keep();
  EXPECT_EQ(holder(), "r2");
}

TEST_P(ConversationRuns, StaleHolderIsTakenOver) {
  hold("gone", 31s);
  auto claim = wait_for_run_to_finish(services(), conversation_, "r3", std::nullopt);
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(pacing_.sleeps.empty());
  claim->keep();
  EXPECT_EQ(holder(), "r3");
}

TEST_P(ConversationRuns, SameClientMessageGetsTheRunAlreadyAnsweringIt) {
  const store::StoredClaim answering{"first", std::string("client-9"), clock_->now()};
  ASSERT_FALSE(stores_.conversation_store->claim_conversation_run("org", "c1", answering).value().has_value());
  {
    auto claim = wait_for_run_to_finish(services(), conversation_, "second", "client-9");
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->run_id(), "first");
    EXPECT_FALSE(claim->own());
  }  // not the caller's: going out of scope releases nothing
  EXPECT_EQ(holder(), "first");
}

// Every early exit between claiming and handing the claim to the queued turn frees the chat.
TEST_P(ConversationRuns, ClaimIsReleasedUnlessKept) {
  {
    auto claim = wait_for_run_to_finish(services(), conversation_, "r4", std::nullopt);
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(holder(), "r4");
  }
  EXPECT_EQ(holder(), std::nullopt);
  auto moved = [&] {
    auto claim = wait_for_run_to_finish(services(), conversation_, "r5", std::nullopt);
    return std::move(*claim);
  }();
  EXPECT_EQ(holder(), "r5");  // moving the claim releases nothing
  ASSERT_TRUE(moved.release().has_value());
  EXPECT_EQ(holder(), std::nullopt);
}

TEST_P(ConversationRuns, ConfirmingNeedsTheClaim) {
  auto claim = wait_for_run_to_finish(services(), conversation_, "r6", std::nullopt);
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(confirm_conversation_run(services(), conversation_, "r6").has_value());
  auto other = confirm_conversation_run(services(), conversation_, "someone-else");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, "run_in_progress");
  EXPECT_EQ(other.error().message, "the assistant is already answering another message in this chat");
}

TEST_P(ConversationRuns, QueuedTurnCarriesThePayloadAndHoldsTheClaim) {
  auto claim = wait_for_run_to_finish(services(), conversation_, "run-7", std::nullopt);
  ASSERT_TRUE(claim.has_value());
  TurnRequest request;
  request.model = "model-a";
  request.run_id = "run-7";
  request.agent_id = "ruk";  // the built-in agent, named explicitly
  request.in_reply_to = "m0";
  auto queued = queue_agent_turn(services(), owner_, conversation_, request);
  ASSERT_TRUE(queued.has_value()) << queued.error().text();
  claim->keep();
  EXPECT_EQ(queued->job_id, "run-7");
  EXPECT_FALSE(queued->existing);
  const auto job = stores_.job_store->get_job("run-7").value().value();
  EXPECT_EQ(job.job_type, "agent.turn");
  EXPECT_EQ(job.resource_id, "c1");
  EXPECT_EQ(job.created_by, "u1");
  EXPECT_EQ(job.max_attempts, 1);
  EXPECT_EQ(job.timeout_ms, 3'600'000u);
  EXPECT_EQ(job.payload,
            R"({"organisation_id":"org","user_id":"u1","conversation_id":"c1","model":"model-a","context":{},)"
            R"("principal_type":"user","api_key_id":null,"trigger":null,"shared_sources_only":false,"agent_id":"ruk",)"
            R"("in_reply_to":"m0","resume_ask_id":null})");
  EXPECT_EQ(stores_.turn_store->get_conversation_turn("org", "c1").value()->job_id, "run-7");
  EXPECT_EQ(holder(), "run-7");
}

TEST_P(ConversationRuns, SpaceAgentsAndTheOpenGateShapeTheTurn) {
  open_people_gate();
  conversation_.agent_id = "helper";
  const Caller key = service_identity("si1");
  auto queued = queue_agent_turn(services(), key, conversation_, TurnRequest{.model = "m"});
  ASSERT_TRUE(queued.has_value());
  const auto job = stores_.job_store->get_job(queued->job_id).value().value();
  EXPECT_EQ(job.job_type, "agent.workspace_turn");
  const auto payload = boost::json::parse(job.payload);
  EXPECT_EQ(payload.at("shared_sources_only"), true);
  EXPECT_EQ(payload.at("principal_type"), "service_identity");
  EXPECT_EQ(payload.at("api_key_id"), "key-si1");
  EXPECT_TRUE(payload.at("agent_id").is_null());
}

TEST_P(ConversationRuns, SecondTurnWithTheSameKeyIsTheFirst) {
  TurnRequest request{.model = "m", .dedupe_key = std::string("k1")};
  auto first = queue_agent_turn(services(), owner_, conversation_, request);
  auto second = queue_agent_turn(services(), owner_, conversation_, request);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(second->job_id, first->job_id);
  EXPECT_TRUE(second->existing);
  EXPECT_EQ(stores_.job_store->list_jobs_for_resource("c1", 10).value().size(), 1u);
}

TEST_P(ConversationRuns, NoJobQueueFreesTheChatAndAnswersUnavailable) {
  auto claim = wait_for_run_to_finish(services(), conversation_, "run-8", std::nullopt);
  ASSERT_TRUE(claim.has_value());
  claim->keep();
  queue_.reset();
  auto queued = queue_agent_turn(services(), owner_, conversation_, TurnRequest{.model = "m", .run_id = std::string("run-8")});
  ASSERT_FALSE(queued.has_value());
  EXPECT_EQ(queued.error().status, 503);
  EXPECT_EQ(queued.error().code, "agent_unavailable");
  EXPECT_EQ(holder(), std::nullopt);
}

// The order of sending a message to the agent: claim the run, store the message, confirm the
// claim, queue the turn; the queued turn then holds the chat, and a failed step frees it.
TEST_P(ConversationRuns, SendingAMessageQueuesItsTurn) {
  ChatMessage message;
  message.id = "m1";
  message.role = ChatRole::kUser;
  message.parts = {TextPart{"hello"}};
  message.created_at = clock_->now();
  {
    auto claim = wait_for_run_to_finish(services(), conversation_, "run-9", "client-m1");
    ASSERT_TRUE(claim.has_value());
    ASSERT_TRUE(append_conversation_message(services(), conversation_, message, {}).has_value());
    ASSERT_TRUE(confirm_conversation_run(services(), conversation_, claim->run_id()).has_value());
    auto queued = queue_agent_turn(services(), owner_, conversation_,
                                   TurnRequest{.model = "m", .run_id = claim->run_id(), .in_reply_to = message.id});
    ASSERT_TRUE(queued.has_value());
    claim->keep();
  }
  EXPECT_EQ(holder(), "run-9");
  EXPECT_EQ(stores_.job_store->get_job("run-9").value()->status, store::JobStatus::kQueued);
  EXPECT_EQ(stored_conversation("c1").message_count, 1);

  // A second message while the turn waits is refused after the wait, and leaves the claim alone.
  auto second = wait_for_run_to_finish(services(), conversation_, "run-10", "client-m2");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(holder(), "run-9");
}

// Senders racing on real threads for a free chat, and for one whose stale claim they all find:
// the stale claim is taken over at most once and exactly one sender holds the chat.
TEST_P(ConversationRuns, RacingSendersLetExactlyOneIn) {
  for (const bool stale_first : {false, true}) {
    if (stale_first) {
      ASSERT_TRUE(stores_.conversation_store->delete_conversation_run("org", "c1", holder().value_or("")).has_value());
      hold("gone", 31s);
    }
    constexpr int kSenders = 6;
    std::atomic<int> won{0};
    std::atomic<int> refused{0};
    std::vector<std::string> winners(kSenders);
    const ConversationServices base = services();
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
      senders.emplace_back([&, i] {
        ConversationServices own = base;
        auto at = std::make_shared<std::chrono::steady_clock::time_point>();
        own.pacing.now = [at] { return *at; };
        own.pacing.sleep = [at](std::chrono::milliseconds d, std::stop_token) {
          *at += d;
          std::this_thread::yield();
          return true;
        };
        const std::string run = "run-" + std::to_string(stale_first) + "-" + std::to_string(i);
        auto claim = wait_for_run_to_finish(own, conversation_, run, std::nullopt);
        if (claim) {
          ++won;
          winners[static_cast<std::size_t>(i)] = claim->run_id();
          claim->keep();
        } else if (claim.error().code == "run_in_progress") {
          ++refused;
        }
      });
    }
    for (auto& t : senders) t.join();
    EXPECT_EQ(won.load(), 1) << "stale first: " << stale_first;
    EXPECT_EQ(refused.load(), kSenders - 1);
    const auto winner = std::find_if(winners.begin(), winners.end(), [](const auto& w) { return !w.empty(); });
    ASSERT_NE(winner, winners.end());
    EXPECT_EQ(holder(), *winner);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ConversationRuns, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing
