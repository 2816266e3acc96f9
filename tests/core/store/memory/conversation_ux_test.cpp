// Conversation queues, forks, feedback and conversation deletion.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"

namespace ruk::store::memory::testing {
namespace {

QueuedMessageRecord queued(std::string id, std::int64_t position, std::int64_t version = 1) {
  QueuedMessageRecord r;
  r.organisation_id = "o";
  r.conversation_id = "c";
  r.id = std::move(id);
  r.position = position;
  r.version = version;
  return r;
}

std::vector<OutboxEvent> one_event() {
  OutboxEvent e;
  e.id = "e";
  return {e};
}

class UxTest : public MemoryStoreTest {
 protected:
  ConversationUxStore& ux() { return *stores.conversation_ux_store; }
  std::vector<std::string> waiting() {
    auto listing = ux().list_queued_messages("o", "c");
    std::vector<std::string> ids;
    for (const auto& m : listing->messages) ids.push_back(m.id);
    return ids;
  }
  std::size_t outbox_size() {
    return store->locked([](LockedStore& held) { return held.outbox().events.size(); });
  }
};

// Queue order by position then id; pause reasons come and go, always with events.
TEST_F(UxTest, QueueOrderAndPause) {
  EXPECT_TRUE(waiting().empty());
  EXPECT_FALSE(ux().list_queued_messages("o", "c")->paused_reason);
  for (auto m : {queued("m2", 0), queued("m3", 1), queued("m1", 1)}) ASSERT_TRUE(ux().enqueue_message(m, {}));
  EXPECT_EQ(waiting(), (std::vector<std::string>{"m2", "m1", "m3"}));
  ASSERT_TRUE(ux().set_queue_paused("o", "c", QueuePauseReason::kStopped, one_event()));
  EXPECT_EQ(ux().list_queued_messages("o", "c")->paused_reason, QueuePauseReason::kStopped);
  ASSERT_TRUE(ux().set_queue_paused("o", "c", std::nullopt, one_event()));
  ASSERT_TRUE(ux().set_queue_paused("o", "c", std::nullopt, one_event()));
  EXPECT_FALSE(ux().list_queued_messages("o", "c")->paused_reason);
  EXPECT_EQ(outbox_size(), 3u);
}

// Started messages vanish from every waiting operation; the same run restarts harmlessly.
TEST_F(UxTest, StartedMessagesAreOutOfReach) {
  for (auto m : {queued("m1", 0), queued("m2", 1)}) ASSERT_TRUE(ux().enqueue_message(m, {}));
  auto old = queued("m1", 0, 0);
  EXPECT_EQ(*ux().mark_queued_message_started(old, "r1", one_event()), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(*ux().mark_queued_message_started(queued("m1", 0), "r1", one_event()), QueueWriteOutcome::kApplied);
  EXPECT_EQ(*ux().mark_queued_message_started(queued("m1", 0), "r1", one_event()), QueueWriteOutcome::kApplied);
  EXPECT_EQ(outbox_size(), 1u);
  EXPECT_EQ(*ux().mark_queued_message_started(queued("m1", 0), "r2", {}), QueueWriteOutcome::kNotQueued);
  EXPECT_EQ(waiting(), std::vector<std::string>{"m2"});
  EXPECT_EQ(*ux().update_queued_message(queued("m1", 0), 1, {}), QueueWriteOutcome::kNotQueued);
  EXPECT_EQ(*ux().remove_queued_message("o", "c", "m1", {}), QueueWriteOutcome::kNotQueued);
  std::vector<QueueOrderEntry> order{{"m1", 1}};
  EXPECT_EQ(*ux().reorder_queue("o", "c", order, {}), QueueWriteOutcome::kVersionChanged);
  ASSERT_TRUE(ux().enqueue_message(queued("m1", 0), {}));
  EXPECT_EQ(waiting(), (std::vector<std::string>{"m1", "m2"}));
}

// Edits need the version read; reorders are all or nothing and raise versions.
TEST_F(UxTest, VersionedEditsAndReorders) {
  for (auto m : {queued("m1", 0), queued("m2", 1), queued("m3", 2, 4)}) ASSERT_TRUE(ux().enqueue_message(m, {}));
  auto edited = queued("m3", 2, 9);
  edited.text = "new";
  EXPECT_EQ(*ux().update_queued_message(edited, 3, one_event()), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(*ux().update_queued_message(edited, 4, {}), QueueWriteOutcome::kApplied);
  EXPECT_EQ(ux().list_queued_messages("o", "c")->messages.back(), edited);

  std::vector<QueueOrderEntry> stale{{"m3", 9}, {"m1", 0}};
  EXPECT_EQ(*ux().reorder_queue("o", "c", stale, one_event()), QueueWriteOutcome::kVersionChanged);
  EXPECT_EQ(waiting(), (std::vector<std::string>{"m1", "m2", "m3"}));
  EXPECT_EQ(outbox_size(), 0u);
  std::vector<QueueOrderEntry> order{{"m3", 9}, {"m1", 1}};
  EXPECT_EQ(*ux().reorder_queue("o", "c", order, one_event()), QueueWriteOutcome::kApplied);
  auto listed = ux().list_queued_messages("o", "c")->messages;
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "m3");
  EXPECT_EQ(listed[0].version, 10);
  EXPECT_EQ(listed[1].id, "m1");  // position 1, before m2 by id
  EXPECT_EQ(listed[2].id, "m2");
  EXPECT_EQ(listed[2].version, 1);
  EXPECT_EQ(*ux().remove_queued_message("o", "c", "m1", {}), QueueWriteOutcome::kApplied);
  EXPECT_EQ(ux().list_queued_messages("o", "c")->messages[1].position, 1);  // no renumbering
}

StoredMessage message(std::string id, std::int64_t seq) {
  StoredMessage m;
  m.id = std::move(id);
  m.seq = seq;
  return m;
}

// A branch switch swaps messages and forks in one step.
TEST_F(UxTest, SaveForkSwapsMessagesAndForks) {
  for (int seq = 1; seq <= 4; ++seq) ASSERT_TRUE(stores.conversation_store->append_message("o", "c", message("m" + std::to_string(seq), seq)));
  BranchChange change;
  change.delete_messages = {3, 4};
  change.put_messages = {message("new3", 3)};
  change.delete_forks = {ForkKey{9, 9}};
  change.put_forks = {ForkRecord{5, 1, false, std::nullopt, {}}, ForkRecord{2, 0, true, std::nullopt, {}},
                  ForkRecord{5, 0, true, std::nullopt, {}}, ForkRecord{-1, 0, true, std::nullopt, {}}};
  ASSERT_TRUE(ux().apply_branch_change("o", "c", change, {}));
  std::vector<std::string> ids;
  const auto listed_1 = stores.conversation_store->list_messages("o", "c");
  for (const auto& m : *listed_1) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "new3"}));
  std::vector<std::pair<std::int64_t, std::int32_t>> keys;
  const auto forks = ux().list_forks("o", "c");
  for (const auto& f : *forks) keys.emplace_back(f.fork_seq, f.variant);
  EXPECT_EQ(keys, (std::vector<std::pair<std::int64_t, std::int32_t>>{{-1, 0}, {2, 0}, {5, 0}, {5, 1}}));
  ASSERT_TRUE(ux().apply_branch_change("o", "c", BranchChange{}, one_event()));
  EXPECT_EQ(outbox_size(), 1u);
}

// One rating per person and message; deleting an absent rating still records its events.
TEST_F(UxTest, Feedback) {
  ASSERT_TRUE(ux().put_feedback("o", "c", FeedbackRecord{"m1", "u", Feedback::kUp, at_ms(1)}, {}));
  ASSERT_TRUE(ux().put_feedback("o", "c", FeedbackRecord{"m1", "u", Feedback::kDown, at_ms(2)}, {}));
  ASSERT_TRUE(ux().put_feedback("o", "c", FeedbackRecord{"m1", "v", Feedback::kUp, at_ms(3)}, {}));
  ASSERT_TRUE(ux().put_feedback("o", "c", FeedbackRecord{"m0", "u", Feedback::kUp, at_ms(4)}, {}));
  auto mine = *ux().list_user_feedback("o", "c", "u");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].message_id, "m0");
  EXPECT_EQ(mine[1].rating, Feedback::kDown);
  ASSERT_TRUE(ux().delete_feedback("o", "c", "nope", "u", one_event()));
  EXPECT_EQ(outbox_size(), 1u);
}

// The delete fault removes messages from the front only and fails; the next delete removes all.
TEST_F(UxTest, DeleteConversationWithAndWithoutTheFault) {
  ConversationRecord record;
  record.organisation_id = "o";
  record.id = "c";
  record.user_id = "u";
  record.workspace_id = "w";
  ASSERT_TRUE(ux().put_conversation_record(record, {}));
  for (int seq = 1; seq <= 5; ++seq) ASSERT_TRUE(stores.conversation_store->append_message("o", "c", message("m" + std::to_string(seq), seq)));
  ASSERT_FALSE(*stores.conversation_store->claim_conversation_run("o", "c", StoredClaim{"r1", std::nullopt, at_ms(1)}));
  ASSERT_TRUE(ux().enqueue_message(queued("q", 0), {}));
  ASSERT_TRUE(ux().set_queue_paused("o", "c", QueuePauseReason::kFailed, {}));
  ASSERT_TRUE(ux().put_feedback("o", "c", FeedbackRecord{"m1", "u", Feedback::kUp, at_ms(1)}, {}));
  EXPECT_EQ(ux().list_workspace_conversations_of_user("o", "w", "u")->size(), 1u);

  store->with_faults_for_testing([](FaultTable& f) { f.arm(Fault::kDeleteConversation, {.progress = 2}); });
  auto failed = ux().delete_conversation(record, one_event());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), StoreError::backend("conversation delete failed"));
  EXPECT_EQ((*stores.conversation_store->list_messages("o", "c")).front().id, "m3");
  EXPECT_TRUE(stores.conversation_store->get_conversation("o", "c")->has_value());
  EXPECT_EQ(outbox_size(), 0u);

  ASSERT_TRUE(ux().delete_conversation(record, one_event()));
  EXPECT_FALSE(*stores.conversation_store->get_conversation("o", "c"));
  EXPECT_TRUE(stores.conversation_store->list_messages("o", "c")->empty());
  EXPECT_TRUE(waiting().empty());
  EXPECT_FALSE(ux().list_queued_messages("o", "c")->paused_reason);
  EXPECT_TRUE(ux().list_user_feedback("o", "c", "u")->empty());
  EXPECT_FALSE(*stores.conversation_store->claim_conversation_run("o", "c", StoredClaim{"r2", std::nullopt, at_ms(2)}));
  EXPECT_EQ(outbox_size(), 1u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
