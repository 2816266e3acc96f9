// Contract of ConversationUxStore: the queue in position order with version checks, starts by a
// run, pauses, forks changed in one step, feedback, and a conversation deleted with its state.
#include "contract/contract_base.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"

namespace ruk::store::testing {

class ConversationUxContract : public StoreContract {
 protected:
  ConversationUxStore& ux() { return *stores().conversation_ux_store; }
  QueuedMessageRecord queued(const std::string& id, std::int64_t position, std::int64_t version = 1) {
    QueuedMessageRecord q;
    q.id = id;
    q.organisation_id = "org";
    q.conversation_id = "c1";
    q.author_id = "u1";
    q.text = "text of " + id;
    q.position = position;
    q.version = version;
    q.created_at = now();
    q.updated_at = now();
    return q;
  }
  std::vector<std::string> waiting() {
    std::vector<std::string> ids;
    const auto snapshot = ux().list_queued_messages("org", "c1").value();
    for (const auto& m : snapshot.messages) ids.push_back(m.id);
    return ids;
  }
};

TEST_P(ConversationUxContract, QueueOrderAndVersionChecks) {
  auto& ux = this->ux();
  for (auto [id, pos] : {std::pair{"b", 2}, {"a", 2}, {"z", -1}, {"c", 5}})
    ASSERT_TRUE(ux.enqueue_message(queued(id, pos), {}).has_value());
  EXPECT_EQ(waiting(), (std::vector<std::string>{"z", "a", "b", "c"}));

  auto edited = queued("a", 2, 2);
  edited.text = "edited";
  EXPECT_EQ(ux.update_queued_message(edited, 5, {}).value(), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(ux.update_queued_message(edited, 1, {}).value(), QueueWriteOutcome::kApplied);
  EXPECT_EQ(ux.update_queued_message(queued("ghost", 0), 1, {}).value(), QueueWriteOutcome::kNotQueued);

  const QueueOrderEntry stale[] = {{"c", 1}, {"a", 1}};
  EXPECT_EQ(ux.reorder_queue("org", "c1", stale, {}).value(), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(waiting(), (std::vector<std::string>{"z", "a", "b", "c"}));
  const QueueOrderEntry current[] = {{"c", 1}, {"a", 2}};
  EXPECT_EQ(ux.reorder_queue("org", "c1", current, {}).value(), QueueWriteOutcome::kApplied);
  auto snapshot = ux.list_queued_messages("org", "c1").value();
  EXPECT_EQ(waiting(), (std::vector<std::string>{"z", "c", "a", "b"}));
  EXPECT_EQ(snapshot.messages[1].version, 2);
  EXPECT_EQ(snapshot.messages[2].version, 3);
  EXPECT_EQ(snapshot.messages[2].text, "edited");
  EXPECT_EQ(ux.reorder_queue("org", "c1", {}, {}).value(), QueueWriteOutcome::kApplied);

  const OutboxEvent events[] = {make_event("removed")};
  EXPECT_EQ(ux.remove_queued_message("org", "c1", "ghost", events).value(), QueueWriteOutcome::kNotQueued);
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_EQ(ux.remove_queued_message("org", "c1", "z", events).value(), QueueWriteOutcome::kApplied);
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"removed"});
}

TEST_P(ConversationUxContract, StartedMessagesLeaveTheQueue) {
  auto& ux = this->ux();
  const auto message = queued("m", 0);
  ASSERT_TRUE(ux.enqueue_message(message, {}).has_value());
  auto stale = message;
  stale.version = 0;
  EXPECT_EQ(ux.mark_queued_message_started(stale, "run1", {}).value(), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(ux.mark_queued_message_started(message, "run1", {}).value(), QueueWriteOutcome::kApplied);
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(ux.mark_queued_message_started(message, "run1", {}).value(), QueueWriteOutcome::kApplied);
  EXPECT_EQ(ux.mark_queued_message_started(message, "run2", {}).value(), QueueWriteOutcome::kNotQueued);
  EXPECT_EQ(ux.update_queued_message(message, 1, {}).value(), QueueWriteOutcome::kNotQueued);
  EXPECT_EQ(ux.remove_queued_message("org", "c1", "m", {}).value(), QueueWriteOutcome::kNotQueued);
  ASSERT_TRUE(ux.enqueue_message(message, {}).has_value());  // enqueued again: waiting again
  EXPECT_EQ(waiting(), std::vector<std::string>{"m"});

  ASSERT_TRUE(ux.set_queue_paused("org", "c1", QueuePauseReason::kFailed, {}).has_value());
  ASSERT_TRUE(ux.set_queue_paused("org", "c1", QueuePauseReason::kStopped, {}).has_value());
  EXPECT_EQ(ux.list_queued_messages("org", "c1").value().paused_reason, QueuePauseReason::kStopped);
  ASSERT_TRUE(ux.set_queue_paused("org", "c1", std::nullopt, {}).has_value());
  ASSERT_TRUE(ux.set_queue_paused("org", "c1", std::nullopt, {}).has_value());
  EXPECT_FALSE(ux.list_queued_messages("org", "c1").value().paused_reason.has_value());
}

TEST_P(ConversationUxContract, ForksFeedbackAndDeletion) {
  auto& ux = this->ux();
  auto& conversations = *stores().conversation_store;
  ASSERT_TRUE(ux.put_conversation_record(make_conversation("c1"), {}).has_value());
  ASSERT_TRUE(ux.put_conversation_record(make_conversation("c2", "someone-else"), {}).has_value());
  for (std::int64_t seq : {0, 1, 2}) ASSERT_TRUE(conversations.append_message("org", "c1", make_message("m" + std::to_string(seq), seq)).has_value());

  BranchChange change;
  change.delete_messages = {2, 1};
  change.put_messages = {make_message("new", 1)};
  change.put_forks = {ForkRecord{1, 10, false, std::string("{}"), now()}, ForkRecord{1, 2, true, std::nullopt, now()},
                      ForkRecord{-1, 0, false, std::nullopt, now()}};
  ASSERT_TRUE(ux.apply_branch_change("org", "c1", change, {}).has_value());
  auto messages = conversations.list_messages("org", "c1").value();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].id, "new");
  auto forks = ux.list_forks("org", "c1").value();
  ASSERT_EQ(forks.size(), 3u);
  EXPECT_EQ(forks[0].fork_seq, -1);
  EXPECT_EQ(forks[1].variant, 2);
  BranchChange drop;
  drop.delete_forks = {ForkKey{1, 10}};
  ASSERT_TRUE(ux.apply_branch_change("org", "c1", drop, {}).has_value());
  EXPECT_EQ(ux.list_forks("org", "c1").value().size(), 2u);

  ASSERT_TRUE(ux.put_feedback("org", "c1", FeedbackRecord{"m1", "u1", Feedback::kUp, now()}, {}).has_value());
  ASSERT_TRUE(ux.put_feedback("org", "c1", FeedbackRecord{"m1", "u1", Feedback::kDown, now()}, {}).has_value());
  ASSERT_TRUE(ux.put_feedback("org", "c1", FeedbackRecord{"m0", "u1", Feedback::kUp, now()}, {}).has_value());
  auto feedback = ux.list_user_feedback("org", "c1", "u1").value();
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_EQ(feedback[1].rating, Feedback::kDown);
  const OutboxEvent events[] = {make_event("unrated")};
  ASSERT_TRUE(ux.delete_feedback("org", "c1", "nothing", "u1", events).has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"unrated"});

  EXPECT_EQ(ux.list_workspace_conversations_of_user("org", "ws", "u1").value(),
            (std::vector<ConversationSummary>{{"c1", "Conversation c1", false}}));

  ASSERT_TRUE(ux.enqueue_message(queued("q", 0), {}).has_value());
  ASSERT_TRUE(ux.set_queue_paused("org", "c1", QueuePauseReason::kCancelled, {}).has_value());
  EXPECT_FALSE(conversations.claim_conversation_run("org", "c1", StoredClaim{"r", std::nullopt, now()})
                   .value()
                   .has_value());
  ASSERT_TRUE(ux.delete_conversation(make_conversation("c1"), {}).has_value());
  EXPECT_FALSE(conversations.get_conversation("org", "c1").value().has_value());
  EXPECT_TRUE(conversations.list_messages("org", "c1").value().empty());
  EXPECT_TRUE(ux.list_forks("org", "c1").value().empty());
  EXPECT_TRUE(ux.list_user_feedback("org", "c1", "u1").value().empty());
  auto after = ux.list_queued_messages("org", "c1").value();
  EXPECT_TRUE(after.messages.empty());
  EXPECT_FALSE(after.paused_reason.has_value());
  EXPECT_FALSE(conversations.claim_conversation_run("org", "c1", StoredClaim{"other", std::nullopt, now()})
                   .value()
                   .has_value());
  EXPECT_TRUE(conversations.get_conversation("org", "c2").value().has_value());
}

RUK_STORE_CONTRACT(ConversationUxContract);

}  // namespace ruk::store::testing
