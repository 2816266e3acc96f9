// A conversation's queue over both stores: places of normal and front entries, the limits, a
// repeated client message id, edits, withdrawals and reorders guarded by versions and authorship,
// a leaving participant's entries, and pausing and resuming with their events.
#include <algorithm>

#include "conversation_fixture.hpp"
#include "ruk/core/conversations/conversation_queue.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/outbox_store.hpp"

namespace ruk::conversations::testing {
namespace {

class ConversationQueue : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    alice_ = add_user("alice");
    bob_ = add_user("bob");
    add_space("ws", {"alice", "bob"});
    conversation_ = add_conversation("c1", "alice");
  }

  store::QueuedMessageRecord queue(const Caller& caller, const std::string& text,
                                   std::optional<std::string> client_id = std::nullopt) {
    QueuedMessageInput input;
    input.text = text;
    input.client_message_id = std::move(client_id);
    auto record = queue_message(services(), caller, conversation_, std::move(input));
    EXPECT_TRUE(record.has_value()) << (record ? "" : record.error().text());
    return record.value_or(store::QueuedMessageRecord{});
  }

  std::vector<store::QueuedMessageRecord> waiting() {
    return get_conversation_queue(services(), conversation_).value().items;
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& m : waiting()) out.push_back(m.text.empty() ? "follow-up:" + m.turn_agents.front() : m.text);
    return out;
  }

  // How many events of the type were stored, e.g. "conversation.queue_paused".
  long events_of(std::string_view type) {
    const auto page = stores_.outbox_store
                          ->list_unpublished_outbox(static_cast<std::int32_t>(events::event_shard("org")),
                                                    std::nullopt, Instant::max(), 1000)
                          .value();
    const std::string subject = "ruk.events.v1." + std::string(type);
    return std::count_if(page.events.begin(), page.events.end(), [&](const auto& e) { return e.subject == subject; });
  }

  Caller alice_;
  Caller bob_;
  store::ConversationRecord conversation_;
};

// Normal entries go to the back, follow-ups to the front (negative places), later fronts first.
TEST_P(ConversationQueue, PlacesOfNormalAndFrontEntries) {
  ASSERT_TRUE(queue_follow_up(services(), alice_, conversation_, "m0", {"x"}).has_value());
  EXPECT_EQ(waiting().at(0).position, 0);
  for (const char* text : {"a", "b", "c"}) queue(alice_, text);
  ASSERT_TRUE(queue_follow_up(services(), alice_, conversation_, "m1", {"y", "z"}).has_value());
  ASSERT_TRUE(queue_follow_up(services(), alice_, conversation_, "m2", {"w"}).has_value());
  ASSERT_TRUE(queue_follow_up(services(), alice_, conversation_, "m3", {}).has_value());  // nothing to queue

  EXPECT_EQ(texts(), (std::vector<std::string>{"follow-up:w", "follow-up:y", "follow-up:x", "a", "b", "c"}));
  const auto items = waiting();
  std::vector<std::int64_t> positions;
  for (const auto& m : items) positions.push_back(m.position);
  EXPECT_EQ(positions, (std::vector<std::int64_t>{-2, -1, 0, 1, 2, 3}));
  EXPECT_EQ(items[1].follow_up_of, "m1");
  EXPECT_EQ(items[1].turn_agents, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(items[3].version, 1);
  EXPECT_EQ(items[3].author_id, "alice");
  EXPECT_EQ(events_of("conversation.queued_message_added"), 6);
}

TEST_P(ConversationQueue, ServiceIdentityEntriesNameTheKey) {
  ASSERT_TRUE(queue_follow_up(services(), service_identity("si"), conversation_, "m0", {"x"}).has_value());
  const auto entry = waiting().at(0);
  EXPECT_EQ(entry.principal_type, store::MemberType::kServiceIdentity);
  EXPECT_EQ(entry.api_key_id, "key-si");
  EXPECT_EQ(entry.source, store::QueueSource::kApi);
}

// The conversation limit counts only normal entries; follow-ups never fill the queue.
TEST_P(ConversationQueue, ConversationLimitIgnoresFollowUps) {
  for (int i = 0; i < 19; ++i) queue(i % 2 ? alice_ : bob_, "m" + std::to_string(i));
  ASSERT_TRUE(queue_follow_up(services(), alice_, conversation_, "p", {"x"}).has_value());
  queue(alice_, "twentieth");
  QueuedMessageInput more{.text = "21st"};
  auto refused = queue_message(services(), bob_, conversation_, more);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ConversationError::refusal(409, "queue_full", "a chat holds at most 20 queued messages"));
  EXPECT_TRUE(queue_follow_up(services(), alice_, conversation_, "q", {"x"}).has_value());
  EXPECT_EQ(waiting().size(), 22u);
}

// The per-person limit applies only while the people features are on.
TEST_P(ConversationQueue, PerPersonLimitFollowsTheGate) {
  for (bool gate_open : {false, true}) {
    SCOPED_TRACE(gate_open ? "gate open" : "gate closed");
    conversation_ = add_conversation(gate_open ? "open" : "closed", "alice");
    if (gate_open) open_people_gate();
    for (int i = 0; i < 10; ++i) queue(alice_, "m" + std::to_string(i));
    auto eleventh = queue_message(services(), alice_, conversation_, QueuedMessageInput{.text = "11"});
    if (gate_open) {
      ASSERT_FALSE(eleventh.has_value());
      EXPECT_EQ(eleventh.error(), ConversationError::refusal(409, "queue_full_for_person",
                                                             "one person queues at most 10 messages in a chat"));
      EXPECT_TRUE(queue_message(services(), bob_, conversation_, QueuedMessageInput{.text = "b"}).has_value());
    } else {
      EXPECT_TRUE(eleventh.has_value());
    }
  }
}

// A retried message returns its waiting entry unchanged, unannounced, even in a full queue.
TEST_P(ConversationQueue, RepeatedClientMessageIdAnswersTheWaitingEntry) {
  const auto first = queue(alice_, "hello", "client-1");
  for (int i = 1; i < 20; ++i) queue(bob_, "m" + std::to_string(i));
  const long added = events_of("conversation.queued_message_added");
  auto again = queue_message(services(), alice_, conversation_,
                             QueuedMessageInput{.text = "hello again", .client_message_id = "client-1"});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, first);
  EXPECT_EQ(events_of("conversation.queued_message_added"), added);
}

TEST_P(ConversationQueue, EditsAreGuardedByTheVersionRead) {
  const auto entry = queue(alice_, "draft");
  clock_->advance(std::chrono::seconds(5));
  auto edited = edit_queued_message(services(), alice_, conversation_, entry.id, "final",
                                    {store::ChatAttachment{"f1", "a.txt"}}, 1);
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(edited->version, 2);
  EXPECT_EQ(edited->position, entry.position);
  EXPECT_EQ(edited->updated_at, clock_->now());
  EXPECT_EQ(waiting().at(0), *edited);
  EXPECT_EQ(events_of("conversation.queued_message_updated"), 1);

  auto stale = edit_queued_message(services(), alice_, conversation_, entry.id, "again", {}, 1);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error(), ConversationError::refusal(409, "version_conflict",
                                                      "the queue changed since you read it; reload it and try again"));
  EXPECT_EQ(waiting().at(0).text, "final");
}

// Once the advance marked an entry started, it can no longer be edited or withdrawn.
TEST_P(ConversationQueue, StartedEntriesAreOutOfReach) {
  const auto entry = queue(alice_, "hello");
  ASSERT_EQ(stores_.conversation_ux_store->mark_queued_message_started(entry, "run-1", {}).value(),
            store::QueueWriteOutcome::kApplied);
  auto edit = edit_queued_message(services(), alice_, conversation_, entry.id, "x", {}, 1);
  ASSERT_FALSE(edit.has_value());
  EXPECT_EQ(edit.error().code, "queued_message_started");
  EXPECT_EQ(edit.error().status, 409);
  auto withdraw = withdraw_queued_message(services(), alice_, conversation_, entry.id);
  ASSERT_FALSE(withdraw.has_value());
  EXPECT_EQ(withdraw.error(), ConversationError::not_found("queued message"));
  EXPECT_EQ(withdraw.error().message, "queued message not found");
}

// Only the author changes an entry while the people features are on; anyone may while they are off.
TEST_P(ConversationQueue, AnotherPersonsEntryFollowsTheGate) {
  for (bool gate_open : {false, true}) {
    SCOPED_TRACE(gate_open ? "gate open" : "gate closed");
    if (gate_open) open_people_gate();
    const auto entry = queue(alice_, "mine");
    auto edit = edit_queued_message(services(), bob_, conversation_, entry.id, "yours", {}, 1);
    auto withdraw = withdraw_queued_message(services(), bob_, conversation_, entry.id);
    if (gate_open) {
      const auto refusal = ConversationError::refusal(403, "not_your_queued_message",
                                                      "only the person who queued a message edits or removes it");
      ASSERT_FALSE(edit.has_value());
      EXPECT_EQ(edit.error(), refusal);
      ASSERT_FALSE(withdraw.has_value());
      EXPECT_EQ(withdraw.error(), refusal);
      EXPECT_EQ(waiting().size(), 1u);
      ASSERT_TRUE(withdraw_queued_message(services(), alice_, conversation_, entry.id).has_value());
    } else {
      EXPECT_TRUE(edit.has_value());
      EXPECT_TRUE(withdraw.has_value());
    }
    EXPECT_TRUE(waiting().empty());
  }
  EXPECT_EQ(events_of("conversation.queued_message_removed"), 2);
}

TEST_P(ConversationQueue, ReorderNeedsExactlyTheWaitingIds) {
  const auto a = queue(alice_, "a");
  const auto b = queue(bob_, "b");
  const auto c = queue(alice_, "c");
  const std::vector<std::vector<std::string>> refused = {
      {c.id, a.id}, {c.id, a.id, b.id, "unknown"}, {c.id, a.id, a.id}, {c.id, a.id, "unknown"}, {}};
  for (const auto& ids : refused) {
    auto answer = reorder_conversation_queue(services(), conversation_, ids);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "version_conflict");
  }
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));

  const std::vector<std::string> wanted{c.id, a.id, b.id};
  auto state = reorder_conversation_queue(services(), conversation_, wanted);
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(state->items[i].id, wanted[i]);
    EXPECT_EQ(state->items[i].position, static_cast<std::int64_t>(i));
    EXPECT_EQ(state->items[i].version, 2);
  }
  EXPECT_EQ(events_of("conversation.queue_reordered"), 1);
  // The old version read before the reorder no longer edits.
  EXPECT_EQ(edit_queued_message(services(), alice_, conversation_, a.id, "x", {}, 1).error().code,
            "version_conflict");
}

// A leaving agent takes the entries it would answer first; a leaving person takes what they wrote.
TEST_P(ConversationQueue, LeavingParticipantsTakeTheirEntries) {
  conversation_.agent_id = "x";
  auto queue_for = [&](const Caller& caller, const std::string& text, std::vector<std::string> agents) {
    QueuedMessageInput input{.text = text};
    input.turn_agents = std::move(agents);
    ASSERT_TRUE(queue_message(services(), caller, conversation_, std::move(input)).has_value());
  };
  queue_for(alice_, "to x", {"x", "y"});
  queue_for(alice_, "to the chat's agent", {});
  queue_for(alice_, "to y then x", {"y", "x"});
  queue_for(bob_, "bob's", {"y"});

  EXPECT_EQ(remove_participant_queued_messages(services(), conversation_, std::nullopt, "x").value(), 2u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"to y then x", "bob's"}));
  EXPECT_EQ(remove_participant_queued_messages(services(), conversation_, "bob", std::nullopt).value(), 1u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"to y then x"}));
  EXPECT_EQ(remove_participant_queued_messages(services(), conversation_, "carol", "z").value(), 0u);
  EXPECT_EQ(events_of("conversation.queued_message_removed"), 3);
}

// An empty queue never pauses; a waiting one pauses once, keeps taking entries, and resumes.
TEST_P(ConversationQueue, PauseAndResume) {
  const auto empty = get_conversation_queue(services(), conversation_).value();
  EXPECT_TRUE(empty.items.empty());
  EXPECT_FALSE(empty.paused);
  EXPECT_EQ(empty.paused_reason, std::nullopt);
  EXPECT_FALSE(pause_queue_after_failure(services(), "org", "c1", "run-1", store::QueuePauseReason::kFailed).value());

  queue(alice_, "a");
  EXPECT_TRUE(pause_queue_after_failure(services(), "org", "c1", "run-1", store::QueuePauseReason::kStopped).value());
  EXPECT_FALSE(pause_queue_after_failure(services(), "org", "c1", "run-2", store::QueuePauseReason::kFailed).value());
  queue(bob_, "b");
  auto paused = get_conversation_queue(services(), conversation_).value();
  EXPECT_TRUE(paused.paused);
  EXPECT_EQ(paused.paused_reason, store::QueuePauseReason::kStopped);
  EXPECT_EQ(paused.items.size(), 2u);
  EXPECT_EQ(events_of("conversation.queue_paused"), 1);
  // Emptied, so the advance after the resume has nothing to start.
  for (const auto& m : paused.items) ASSERT_TRUE(withdraw_queued_message(services(), alice_, conversation_, m.id));

  ASSERT_TRUE(resume_conversation_queue(services(), conversation_).has_value());
  EXPECT_FALSE(get_conversation_queue(services(), conversation_).value().paused);
  ASSERT_TRUE(resume_conversation_queue(services(), conversation_).has_value());
  EXPECT_EQ(events_of("conversation.queue_resumed"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConversationQueue, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing

namespace ruk::conversations {
namespace {

TEST(QueueAgents, AChatKeepsTheAgentItsFirstMessageChose) {
  store::ConversationRecord chat;
  chat.agent_id = "a";
  EXPECT_EQ(chat_agent_for_message(chat, std::nullopt).value(), "a");
  EXPECT_EQ(chat_agent_for_message(chat, "a").value(), "a");
  const auto refused = chat_agent_for_message(chat, "b");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ConversationError::refusal(422, "invalid_agent",
                                                        "a chat keeps the agent its first message chose; start a new "
                                                        "chat for another agent"));
  store::ConversationRecord fresh;
  EXPECT_EQ(chat_agent_for_message(fresh, "b").value(), "b");
  fresh.message_count = 1;
  EXPECT_FALSE(chat_agent_for_message(fresh, "b").has_value());
  EXPECT_EQ(chat_agent_for_message(fresh, std::nullopt).value(), std::nullopt);
}

TEST(QueueAgents, EffectiveTurnAgentsReplaceWhatTheSpaceDoesNotOffer) {
  const std::vector<std::string> offered{"a"};
  const auto mixed = effective_turn_agents(std::vector<std::string>{"a", "x", "a", "ruk"}, offered);
  EXPECT_EQ(mixed.agents, (std::vector<std::string>{"a", "ruk"}));
  EXPECT_TRUE(mixed.replaced);
  const auto offered_only = effective_turn_agents(std::vector<std::string>{"ruk", "a"}, offered);
  EXPECT_EQ(offered_only.agents, (std::vector<std::string>{"ruk", "a"}));
  EXPECT_FALSE(offered_only.replaced);
}

TEST(QueueAgents, DroppableStartErrors) {
  EXPECT_TRUE(is_droppable_start_error(ConversationError::refusal(404, "not_found", "conversation not found")));
  EXPECT_TRUE(is_droppable_start_error(ConversationError::refusal(403, "not_a_participant", "x")));
  EXPECT_FALSE(is_droppable_start_error(ConversationError::refusal(404, "invalid_agent", "x")));
  EXPECT_FALSE(is_droppable_start_error(ConversationError::refusal(409, "run_in_progress", "x")));
  EXPECT_FALSE(is_droppable_start_error(ConversationError::refusal(503, "agent_unavailable", "x")));
}

}  // namespace
}  // namespace ruk::conversations
