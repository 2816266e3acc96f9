// Contract of AskStore: asks keyed by organisation and id, listed per recipient and per agent
// newest first, a compare-and-set on the status, and people's agent mutes.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "contract/contract_base.hpp"
#include "ruk/core/store/ask_store.hpp"

namespace ruk::store::testing {

class AskContract : public StoreContract {
 protected:
  AskStore& asks() { return *stores().ask_store; }
  AskRecord ask(const std::string& id, Instant created, std::optional<std::string> user = "a") {
    AskRecord a;
    a.organisation_id = "o";
    a.id = id;
    a.workspace_id = "w";
    a.agent_id = "ruk";
    a.status = AskStatus::kOpen;
    a.created_at = created;
    a.user_id = std::move(user);
    a.acting_for = ActorRef{ActorType::kAgent, "ruk"};
    a.source_conversation_id = "c";
    a.run_id = "r";
    a.chain_id = "ch";
    a.text = "Ship it?";
    a.expires_at = created.plus(std::chrono::hours(24));
    return a;
  }
  static WorkflowAsk flow_step(std::vector<std::string> answerers) {
    WorkflowAsk w;
    w.workflow_id = "f";
    w.run_id = "fr";
    w.step_id = "s";
    w.attempt = 1;
    w.answerers = std::move(answerers);
    return w;
  }
  AgentMuteRecord mute(const std::string& ws, const std::string& agent, Instant at) {
    return AgentMuteRecord{"o", "u", ws, agent, at};
  }
  static std::vector<std::string> ids(const std::vector<AskRecord>& asks) {
    std::vector<std::string> out;
    for (const auto& a : asks) out.push_back(a.id);
    return out;
  }
};

// Recipients are the asked person, the flow's answerers and a user acted for, each once; an ask
// for nobody is listed for nobody.
TEST_P(AskContract, PersonListsFollowRecipients) {
  auto& s = asks();
  const Instant t = now();
  auto flow = ask("flow", t, "a");
  flow.workflow = flow_step({"b", "a"});
  flow.acting_for = ActorRef{ActorType::kUser, "c"};
  ASSERT_TRUE(s.put_ask(flow, {}).has_value());
  auto result = ask("result", t.plus(std::chrono::seconds(1)), std::nullopt);
  ASSERT_TRUE(s.put_ask(result, {}).has_value());
  ASSERT_TRUE(s.put_ask(ask("plain", t.plus(std::chrono::seconds(2))), {}).has_value());

  EXPECT_EQ(ids(s.list_person_asks("o", "a").value()), (std::vector<std::string>{"plain", "flow"}));
  for (const char* user : {"b", "c"})
    EXPECT_EQ(ids(s.list_person_asks("o", user).value()), std::vector<std::string>{"flow"}) << user;
  EXPECT_TRUE(s.list_person_asks("o", "ruk").value().empty());
  EXPECT_TRUE(s.list_person_asks("other", "a").value().empty());
  EXPECT_EQ(s.get_ask("o", "flow").value(), flow);
  EXPECT_EQ(s.get_ask("o", "result").value(), result);
  EXPECT_FALSE(s.get_ask("o", "missing").value().has_value());
}

// Every field and payload survives the store, JSON values in their compact canonical text: both
// stores give back what a body read gives.
TEST_P(AskContract, EveryFieldComesBackAsStored) {
  auto& s = asks();
  auto a = ask("full", now(), "a");
  a.kind = AskKind::kApproval;
  a.status = AskStatus::kAnswered;
  a.conversation_id = "conv";
  a.message_id = "m";
  a.options = {"Yes", "No"};
  a.change_set_id = "cs";
  a.channel_id = "ch1";
  a.file_ids = {"f1"};
  a.new_conversation = true;
  a.continuation = AskContinuation{"conv", "helper", "model-x", PrincipalType::kServiceIdentity, "key1", true};
  a.answer = "Yes";
  a.decision = AskDecision::kApproved;
  a.resolved_by = ActorRef{ActorType::kUser, "a"};
  a.resolved_at = now().plus(std::chrono::seconds(3));
  WorkflowAsk w = flow_step({"a", "b"});
  w.details = R"({ "title" : "Q3 plan" })";
  w.files = {R"("notes.md")", R"({ "id": "f2" })"};
  w.review = R"("Draft")";
  w.value = R"("Draft, edited")";
  w.edited = true;
  w.items = AskItemList{{R"({"n": 1})", "2"}, "name", {"n"}, R"({"type":"object"})",
                        {ItemDecision{ItemVerdict::kEdited, R"({"n": 3})", "Keep"},
                         ItemDecision{ItemVerdict::kRejected, std::nullopt, std::nullopt}},
                        {AskOptionEffect{"Keep", "Board", "Todo"}}};
  w.options = {AskOptionEffect{"Keep", std::nullopt, std::nullopt}};
  w.reminded_at = now();
  a.workflow = w;
  a.activation = ActivationAsk{ActivationTarget::kFlow, "file1", "v2", "v1", 2, 1,
                               LocalisedText{"N", "N", "N", "N", "N", "", ""}, {"egress"},
                               {ActivationReach{"egress", "api.example.com"}}, ActivationChanges{1, 0, 2}, false};
  ASSERT_TRUE(s.put_ask(a, {}).has_value());

  auto expected = a;
  expected.workflow->details = R"({"title":"Q3 plan"})";
  expected.workflow->files = {R"("notes.md")", R"({"id":"f2"})"};
  expected.workflow->items->values = {R"({"n":1})", "2"};
  expected.workflow->items->decisions[0].value = R"({"n":3})";
  EXPECT_EQ(s.get_ask("o", "full").value(), expected);
  EXPECT_EQ(s.list_person_asks("o", "b").value(), std::vector<AskRecord>{expected});
}

// An ask whose JSON values cannot be written is refused before anything is stored or announced.
TEST_P(AskContract, UnwritableAskTouchesNothing) {
  auto& s = asks();
  const OutboxEvent events[] = {make_event("e1")};
  auto a = ask("q", now());
  a.workflow = flow_step({"b"});
  a.workflow->details = "not json";
  auto put = s.put_ask(a, events);
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error().kind(), StoreErrorKind::kBackend);
  EXPECT_NE(put.error().text().find("details"), std::string::npos) << put.error().text();

  auto good = ask("q", now());
  ASSERT_TRUE(s.put_ask(good, {}).has_value());
  a.workflow->details.reset();
  a.workflow->files = {"{"};
  EXPECT_FALSE(s.transition_ask(a, AskStatus::kOpen, events).has_value());
  EXPECT_EQ(s.get_ask("o", "q").value(), good);
  EXPECT_TRUE(s.list_person_asks("o", "b").value().empty());
  EXPECT_TRUE(outbox_ids().empty());
}

// The index follows the ask's current recipients: a later put or an applied transition that
// drops a person takes the ask out of their list, a refused transition changes nothing.
TEST_P(AskContract, PersonListsFollowTheLatestRecipients) {
  auto& s = asks();
  auto a = ask("q", now(), "a");
  a.workflow = flow_step({"b"});
  a.acting_for = ActorRef{ActorType::kUser, "c"};
  ASSERT_TRUE(s.put_ask(a, {}).has_value());
  auto seen_by = [&](const std::string& user) { return !s.list_person_asks("o", user).value().empty(); };
  for (const char* user : {"a", "b", "c"}) EXPECT_TRUE(seen_by(user)) << user;

  auto narrowed = ask("q", now(), "d");
  ASSERT_TRUE(s.put_ask(narrowed, {}).has_value());
  for (const char* user : {"a", "b", "c"}) EXPECT_FALSE(seen_by(user)) << user;
  EXPECT_TRUE(seen_by("d"));

  auto moved = narrowed;
  moved.user_id = "e";
  EXPECT_FALSE(s.transition_ask(moved, AskStatus::kDraft, {}).value());
  EXPECT_TRUE(seen_by("d"));
  EXPECT_FALSE(seen_by("e"));
  EXPECT_TRUE(s.transition_ask(moved, AskStatus::kOpen, {}).value());
  EXPECT_FALSE(seen_by("d"));
  EXPECT_TRUE(seen_by("e"));
}

TEST_P(AskContract, TransitionIsCompareAndSet) {
  auto& s = asks();
  auto a = ask("q", now());
  ASSERT_TRUE(s.put_ask(a, {}).has_value());
  const OutboxEvent events[] = {make_event("e1")};

  auto answered = a;
  answered.status = AskStatus::kAnswered;
  answered.answer = "yes";
  EXPECT_FALSE(s.transition_ask(answered, AskStatus::kDraft, events).value());
  EXPECT_EQ(s.get_ask("o", "q").value(), a);
  EXPECT_TRUE(outbox_ids().empty());

  // Open to open replaces the body only.
  auto edited = a;
  edited.text = "Ship it now?";
  EXPECT_TRUE(s.transition_ask(edited, AskStatus::kOpen, {}).value());
  EXPECT_EQ(s.get_ask("o", "q").value(), edited);

  EXPECT_TRUE(s.transition_ask(answered, AskStatus::kOpen, events).value());
  EXPECT_EQ(s.get_ask("o", "q").value(), answered);
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"e1"});
  EXPECT_FALSE(s.transition_ask(answered, AskStatus::kOpen, events).value());

  auto missing = ask("missing", now());
  EXPECT_FALSE(s.transition_ask(missing, AskStatus::kOpen, events).value());
  EXPECT_FALSE(s.get_ask("o", "missing").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"e1"});
}

// Inclusive of `since`, every status, ties by id descending; a `since` beyond what nanoseconds
// hold saturates instead of wrapping.
TEST_P(AskContract, AgentListsFromSinceNewestFirst) {
  auto& s = asks();
  const Instant t = now();
  auto closed = ask("a1", t);
  closed.status = AskStatus::kExpired;
  ASSERT_TRUE(s.put_ask(closed, {}).has_value());
  ASSERT_TRUE(s.put_ask(ask("a2", t.plus(std::chrono::seconds(5))), {}).has_value());
  ASSERT_TRUE(s.put_ask(ask("a3", t.plus(std::chrono::seconds(5))), {}).has_value());
  ASSERT_TRUE(s.put_ask(ask("old", t.plus(std::chrono::seconds(-1))), {}).has_value());
  auto elsewhere = ask("other", t);
  elsewhere.workspace_id = "w2";
  ASSERT_TRUE(s.put_ask(elsewhere, {}).has_value());
  auto someone = ask("agent2", t);
  someone.agent_id = "helper";
  ASSERT_TRUE(s.put_ask(someone, {}).has_value());

  EXPECT_EQ(ids(s.list_agent_asks_since("o", "w", "ruk", t).value()),
            (std::vector<std::string>{"a3", "a2", "a1"}));
  EXPECT_EQ(ids(s.list_agent_asks_since("o", "w", "ruk", Instant::min()).value()).size(), 4u);
  EXPECT_TRUE(s.list_agent_asks_since("o", "w", "ruk", Instant::max()).value().empty());
  EXPECT_EQ(ids(s.list_agent_asks_since("o", "w", "helper", t).value()), std::vector<std::string>{"agent2"});
}

TEST_P(AskContract, DeleteRemovesEverywhere) {
  auto& s = asks();
  auto a = ask("q", now());
  a.workflow = flow_step({"b"});
  ASSERT_TRUE(s.put_ask(a, {}).has_value());
  ASSERT_TRUE(s.delete_ask(a).has_value());
  ASSERT_TRUE(s.delete_ask(a).has_value());
  EXPECT_FALSE(s.get_ask("o", "q").value().has_value());
  for (const char* user : {"a", "b"}) EXPECT_TRUE(s.list_person_asks("o", user).value().empty());
  EXPECT_TRUE(s.list_agent_asks_since("o", "w", "ruk", Instant::min()).value().empty());
}

TEST_P(AskContract, MutesAreOnePerAgent) {
  auto& s = asks();
  const Instant t = now();
  const OutboxEvent events[] = {make_event("m1")};
  ASSERT_TRUE(s.mute_agent(mute("w2", "ruk", t), {}).has_value());
  ASSERT_TRUE(s.mute_agent(mute("w1", "zeta", t), {}).has_value());
  ASSERT_TRUE(s.mute_agent(mute("w1", "alpha", t), {}).has_value());
  const auto later = mute("w1", "zeta", t.plus(std::chrono::nanoseconds(120'000'001)));
  ASSERT_TRUE(s.mute_agent(later, events).has_value());
  EXPECT_EQ(s.list_mutes("o", "u").value(),
            (std::vector<AgentMuteRecord>{mute("w1", "alpha", t), later, mute("w2", "ruk", t)}));
  EXPECT_TRUE(s.list_mutes("o", "someone").value().empty());

  const OutboxEvent more[] = {make_event("m2"), make_event("m3")};
  ASSERT_TRUE(s.unmute_agent("o", "u", "w1", "alpha", {}).has_value());
  ASSERT_TRUE(s.unmute_agent("o", "u", "w1", "never-muted", more).has_value());
  EXPECT_EQ(s.list_mutes("o", "u").value().size(), 2u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
}

// Of concurrent changes from the same status exactly one takes effect, and the stored ask is its.
TEST_P(AskContract, RacingTransitionsHaveOneWinner) {
  auto& s = asks();
  ASSERT_TRUE(s.put_ask(ask("q", now()), {}).has_value());
  constexpr int kRacers = 8;
  std::atomic<int> winners{0};
  std::atomic<int> winner{-1};
  {
    std::vector<std::jthread> racers;
    for (int i = 0; i < kRacers; ++i)
      racers.emplace_back([&, i] {
        auto next = ask("q", now());
        next.status = AskStatus::kAnswered;
        next.answer = std::to_string(i);
        if (s.transition_ask(next, AskStatus::kOpen, {}).value_or(false)) {
          ++winners;
          winner = i;
        }
      });
  }
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(s.get_ask("o", "q").value()->answer, std::to_string(winner.load()));
}

RUK_STORE_CONTRACT(AskContract);

}  // namespace ruk::store::testing
