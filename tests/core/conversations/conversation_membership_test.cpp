// Conversations gaining and losing participants over both stores: invitations over default and
// stored participants, joining by posting, and the fallback to the built-in agent, each with its
// records, events and notice.
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/conversation_membership.hpp"
#include "ruk/core/conversations/participant_records.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations::testing {
namespace {

class ConversationMembership : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    alice_ = add_user("alice");
    bob_ = add_user("bob");
    add_space("ws", {"alice", "bob"});
  }

  std::optional<ParticipantRecord> participant(const std::string& conversation_id, const std::string& key) {
    return stores_.people_store->get_participant("org", conversation_id, key).value();
  }

  std::vector<std::string> participant_events(std::string_view type) {
    const auto page = stores_.outbox_store
                          ->list_unpublished_outbox(static_cast<std::int32_t>(events::event_shard("org")),
                                                    std::nullopt, Instant::max(), 1000)
                          .value();
    std::vector<std::string> out;
    for (const auto& e : page.events) {
      if (e.subject == "ruk.events.v1." + std::string(type)) out.push_back(e.subject);
    }
    return out;
  }

  std::optional<SystemNotice> last_notice(const store::ConversationRecord& conversation) {
    const auto rows = stores_.conversation_store->list_messages("org", conversation.id).value();
    if (rows.empty()) return std::nullopt;
    auto message = parse_stored_chat_message(rows.back().chat_json, conversation);
    return message ? message->notice : std::nullopt;
  }

  void store_participant(const store::ConversationRecord& c, ParticipantType type, const std::string& id,
                         store::ParticipantState state) {
    auto record = new_participant_record(c, type, id, std::nullopt, clock_->now());
    record.state = state;
    record.pinned = true;
    record.notify = store::NotifyLevel::kMentions;
    ASSERT_TRUE(stores_.people_store->put_participants(std::span(&record, 1), {}).has_value());
  }

  Caller alice_;
  Caller bob_;
};

// Inviting into a conversation on its defaults stores them first; a text that is no key is only named.
TEST_P(ConversationMembership, InviteStoresTheDefaultsFirst) {
  auto c = add_conversation("c1", "alice");
  const auto access = resolve_conversation_access(services(), c).value();
  ASSERT_FALSE(access.participants_stored);
  const std::vector<std::string> keys{"user:bob", "junk"};
  ASSERT_TRUE(add_participants(services(), alice_, c, access, keys, false).has_value());

  EXPECT_TRUE(participant("c1", "user:alice").has_value());
  EXPECT_TRUE(participant("c1", "agent:ruk").has_value());
  const auto bob = participant("c1", "user:bob").value();
  EXPECT_EQ(bob.added_by, "alice");
  EXPECT_EQ(bob.joined_at, bob.updated_at);
  EXPECT_EQ(bob.notify, std::nullopt);
  EXPECT_EQ(participant_events("conversation.participant_added").size(), 1u);
  const auto notice = last_notice(c).value();
  EXPECT_EQ(notice.kind, SystemNoticeKind::kInvited);
  EXPECT_EQ(notice.actor, alice_.actor());
  EXPECT_EQ(notice.participants, keys);
}

// A person who left and is invited again keeps their pin and notifications.
TEST_P(ConversationMembership, ReinvitingKeepsTheReadingState) {
  auto c = add_conversation("c1", "alice");
  store_participant(c, ParticipantType::kUser, "alice", store::ParticipantState::kActive);
  store_participant(c, ParticipantType::kUser, "bob", store::ParticipantState::kLeft);
  clock_->advance(std::chrono::minutes(5));
  const auto access = resolve_conversation_access(services(), c).value();
  const std::vector<std::string> keys{"user:bob"};
  ASSERT_TRUE(add_participants(services(), alice_, c, access, keys, false).has_value());
  const auto bob = participant("c1", "user:bob").value();
  EXPECT_EQ(bob.state, store::ParticipantState::kActive);
  EXPECT_EQ(bob.joined_at, clock_->now());
  EXPECT_EQ(bob.added_by, "alice");
  EXPECT_TRUE(bob.pinned);
  EXPECT_EQ(bob.notify, store::NotifyLevel::kMentions);
}

// A reader of an open conversation joins by posting; in a private one nothing is written.
TEST_P(ConversationMembership, JoiningByPosting) {
  auto open = add_conversation("open", "alice");
  open.visibility = "workspace";
  ASSERT_TRUE(stores_.conversation_store->put_conversation(open, {}).has_value());
  ASSERT_TRUE(join_by_posting(services(), bob_, open).has_value());
  const auto bob = participant("open", "user:bob").value();
  EXPECT_EQ(bob.added_by, std::nullopt);
  const auto notice = last_notice(open).value();
  EXPECT_EQ(notice.kind, SystemNoticeKind::kJoined);
  EXPECT_EQ(notice.actor, bob_.actor());
  EXPECT_TRUE(notice.participants.empty());

  auto closed = add_conversation("private", "alice");
  ASSERT_TRUE(join_by_posting(services(), bob_, closed).has_value());
  EXPECT_FALSE(participant("private", "user:bob").has_value());
  EXPECT_FALSE(last_notice(closed).has_value());
}

TEST_P(ConversationMembership, FallingBackToTheBuiltInAgent) {
  // On its defaults: nothing is written.
  auto defaults = add_conversation("defaults", "alice");
  ASSERT_TRUE(fall_back_to_builtin_agent(services(), defaults, "a").has_value());
  EXPECT_FALSE(participant("defaults", "agent:ruk").has_value());

  // The built-in agent swapped out earlier comes back without a new record.
  auto swapped = add_conversation("swapped", "alice");
  store_participant(swapped, ParticipantType::kAgent, "a", store::ParticipantState::kActive);
  store_participant(swapped, ParticipantType::kAgent, "ruk", store::ParticipantState::kRemoved);
  ASSERT_TRUE(fall_back_to_builtin_agent(services(), swapped, "a").has_value());
  EXPECT_EQ(participant("swapped", "agent:a")->state, store::ParticipantState::kRemoved);
  const auto ruk = participant("swapped", "agent:ruk").value();
  EXPECT_EQ(ruk.state, store::ParticipantState::kActive);
  EXPECT_TRUE(ruk.pinned);
  EXPECT_EQ(participant_events("conversation.participant_removed").size(), 1u);
  EXPECT_EQ(participant_events("conversation.participant_added").size(), 1u);

  // The built-in agent never took part, and the leaving agent already left: one new record.
  auto fresh = add_conversation("fresh", "alice");
  store_participant(fresh, ParticipantType::kAgent, "a", store::ParticipantState::kLeft);
  ASSERT_TRUE(fall_back_to_builtin_agent(services(), fresh, "a").has_value());
  EXPECT_EQ(participant("fresh", "agent:ruk")->state, store::ParticipantState::kActive);
  EXPECT_EQ(participant("fresh", "agent:a")->state, store::ParticipantState::kLeft);
  EXPECT_EQ(participant_events("conversation.participant_removed").size(), 1u);
  EXPECT_EQ(participant_events("conversation.participant_added").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConversationMembership, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing
