// The people area: participants, member entries and the space index, message indexes,
// conversation pages and backfill, cleanup, reactions, notifications and profiles.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/memory/state/people_state.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::store::memory::testing {
namespace {

std::vector<OutboxEvent> one_event() {
  OutboxEvent e;
  e.id = "e";
  return {e};
}

ParticipantRecord participant(std::string conversation, ParticipantType type, std::string id,
                              std::string space = "w") {
  ParticipantRecord p;
  p.organisation_id = "o";
  p.conversation_id = std::move(conversation);
  p.workspace_id = std::move(space);
  p.participant_type = type;
  p.id = std::move(id);
  return p;
}

ConversationMemberEntry entry(std::string conversation, std::int64_t ms, std::string user = "u", std::string space = "w") {
  ConversationMemberEntry e;
  e.organisation_id = "o";
  e.workspace_id = std::move(space);
  e.user_id = std::move(user);
  e.conversation_id = std::move(conversation);
  e.last_message_at = at_ms(ms);
  return e;
}

class PeopleTest : public MemoryStoreTest {
 protected:
  PeopleStore& people() { return *stores.people_store; }
  std::size_t outbox_size() {
    return store->locked([](LockedStore& held) { return held.outbox().events.size(); });
  }
  std::vector<std::string> entry_ids(const PageRequest& page, std::optional<std::string>* next = nullptr) {
    auto listed = people().list_member_entries("o", "w", "u", page);
    std::vector<std::string> ids;
    for (const auto& e : listed->items) ids.push_back(e.conversation_id);
    if (next) *next = listed->next_cursor;
    return ids;
  }
};

// Participants by key, add-if-absent, update-if-present and a person's participations.
TEST_F(PeopleTest, Participants) {
  auto b = participant("c1", ParticipantType::kUser, "b");
  b.state = ParticipantState::kLeft;
  std::vector<ParticipantRecord> records{b, participant("c1", ParticipantType::kAgent, "z"),
                                         participant("c1", ParticipantType::kUser, "a")};
  ASSERT_TRUE(people().put_participants(records, {}));
  std::vector<std::string> keys;
  const auto listed_p = people().list_participants("o", "c1");
  for (const auto& p : *listed_p) keys.push_back(participant_key(p));
  EXPECT_EQ(keys, (std::vector<std::string>{"agent:z", "user:a", "user:b"}));
  EXPECT_TRUE(people().list_participants("o", "none")->empty());

  auto changed_y = participant("c1", ParticipantType::kUser, "a");
  changed_y.pinned = true;
  std::vector<ParticipantRecord> more{participant("c1", ParticipantType::kUser, "x"), changed_y,
                                      participant("c1", ParticipantType::kUser, "x")};
  EXPECT_EQ(*people().add_missing_participants(more), std::vector<std::string>{"user:x"});
  EXPECT_FALSE((*people().get_participant("o", "c1", "user:a"))->pinned);

  EXPECT_FALSE(*people().update_participant_if_present("o", "nowhere", "user:a", ParticipantState::kRemoved, at_ms(9), one_event()));
  EXPECT_EQ(outbox_size(), 0u);
  store->area<PeopleState>().locked(
      [](PeopleState& s) { EXPECT_FALSE(s.participants.contains(OrgPair{"o", "nowhere"})); });
  EXPECT_TRUE(*people().update_participant_if_present("o", "c1", "user:a", ParticipantState::kRemoved, at_ms(9), one_event()));
  auto updated = **people().get_participant("o", "c1", "user:a");
  EXPECT_EQ(updated.state, ParticipantState::kRemoved);
  EXPECT_EQ(updated.updated_at, at_ms(9));
  EXPECT_EQ(outbox_size(), 1u);

  std::vector<ParticipantRecord> elsewhere{participant("c0", ParticipantType::kUser, "b", "w2"),
                                           participant("c9", ParticipantType::kAgent, "b", "w0")};
  ASSERT_TRUE(people().put_participants(elsewhere, {}));
  EXPECT_EQ(*people().list_user_participations("o", "b"),
            (std::vector<UserParticipation>{{"w", "c1", ParticipantState::kLeft}, {"w2", "c0", ParticipantState::kActive}}));
}

// Newest first, ties by conversation id descending; cursors keep the exact position.
TEST_F(PeopleTest, MemberEntriesPageByActivity) {
  const std::int64_t ten = 36'000'000;
  for (auto e : {entry("a", ten), entry("b", ten), entry("c", ten - 3'600'000), entry("x", ten, "u", "w2")})
    ASSERT_TRUE(people().put_member_entry(e));
  std::optional<std::string> next;
  EXPECT_EQ(entry_ids(PageRequest{std::nullopt, 2}, &next), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(next, encode_activity_key(at_ms(ten).unix_nanos(), "a"));
  EXPECT_EQ(entry_ids(PageRequest{next, 2}, &next), std::vector<std::string>{"c"});
  EXPECT_FALSE(next);
  EXPECT_EQ(entry_ids(PageRequest{std::nullopt, 3}, &next).size(), 3u);
  EXPECT_FALSE(next);
  for (const char* bad : {"no-colon", "abc:x"}) EXPECT_EQ(entry_ids(PageRequest{std::string(bad), 5}).size(), 3u) << bad;
  // A legacy whole-millisecond key reads as well.
  EXPECT_EQ(entry_ids(PageRequest{std::to_string(ten) + ":b", 5}), (std::vector<std::string>{"a", "c"}));
}

// Touches move times forward only, by at least the interval; the index is created once.
TEST_F(PeopleTest, TouchesMoveForwardOnly) {
  ASSERT_TRUE(people().put_member_entry(entry("c", 1000)));
  ConversationTouch touch{"o", "w", "c", {"u", "ghost"}, std::chrono::milliseconds(10), at_ms(1005), true};
  EXPECT_EQ(*people().touch_workspace_conversation(touch), (TouchCounts{1, 2}));  // index created, too close, ghost
  touch.at = at_ms(1010);
  EXPECT_EQ(*people().touch_workspace_conversation(touch), (TouchCounts{1, 2}));  // entry moves; index too close
  EXPECT_EQ((*people().get_member_entry("o", "w", "u", "c"))->last_message_at, at_ms(1010));
  EXPECT_FALSE(*people().get_member_entry("o", "w", "ghost", "c"));
  touch.at = at_ms(900);
  touch.min_interval = {};
  EXPECT_EQ(*people().touch_workspace_conversation(touch), (TouchCounts{0, 3}));

  ASSERT_TRUE(people().put_workspace_conversation("o", "w", "c", at_ms(1)));  // a put moves back
  auto listed = *people().list_workspace_conversations("o", "w", PageRequest{std::nullopt, 5});
  ASSERT_EQ(listed.items.size(), 1u);
  EXPECT_EQ(listed.items[0].last_message_at, at_ms(1));
  touch.workspace_id = "w2";
  touch.at = at_ms(2);
  ASSERT_TRUE(people().touch_workspace_conversation(touch));
  EXPECT_TRUE(people().list_workspace_conversations("o", "w2", PageRequest{std::nullopt, 5})->items.empty());
}

// Author entries keep their first time and gather flags; mentions are unique and page newest first.
TEST_F(PeopleTest, AuthorAndMentionIndexes) {
  MessageIndexEntry by_agent{"o", "c", "m1", {"v", "v", "w"}, std::nullopt, "p", at_ms(5)};
  ASSERT_TRUE(people().record_authored_message(by_agent));
  MessageIndexEntry by_p{"o", "c", "m1", {}, "p", std::nullopt, at_ms(7)};
  ASSERT_TRUE(people().record_authored_message(by_p));
  EXPECT_EQ(*people().list_authored_messages("o", "p"),
            std::vector<AuthoredMessage>{(AuthoredMessage{"c", "m1", true, true, at_ms(5)})});
  ASSERT_TRUE(people().record_authored_message(MessageIndexEntry{"o", "c", "m2", {"v"}, std::nullopt, std::nullopt, at_ms(5)}));
  ASSERT_TRUE(people().record_authored_message(MessageIndexEntry{"o", "a", "m9", {"v"}, std::nullopt, std::nullopt, at_ms(4)}));
  auto first = *people().list_user_mentions("o", "v", PageRequest{std::nullopt, 2});
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].message_id, "m2");
  EXPECT_EQ(first.items[1].message_id, "m1");
  auto rest = *people().list_user_mentions("o", "v", PageRequest{first.next_cursor, 2});
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_EQ(rest.items[0].message_id, "m9");

  std::vector<UserMention> removals{{"v", "c", "m1", at_ms(6)}, {"v", "c", "m2", at_ms(5)}};
  ASSERT_TRUE(people().delete_mentions("o", removals));
  EXPECT_EQ(people().list_user_mentions("o", "v", PageRequest{std::nullopt, 9})->items.size(), 2u);
  ASSERT_TRUE(people().delete_user_message_indexes("o", "p"));
  EXPECT_TRUE(people().list_authored_messages("o", "p")->empty());
}

// Organisation pages by id; the backfill fills four fields and keeps a stored last message time.
TEST_F(PeopleTest, OrganisationConversationsAndBackfill) {
  for (auto id : {"b", "d", "f"}) {
    ConversationRecord c;
    c.organisation_id = "o";
    c.id = id;
    c.last_message_at = at_ms(3);
    ASSERT_TRUE(stores.conversation_store->insert_conversation(c));
  }
  auto first = *people().list_organisation_conversations("o", PageRequest{std::nullopt, 2});
  EXPECT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.next_cursor, "d");
  EXPECT_EQ(people().list_organisation_conversations("o", PageRequest{std::string("c"), 5})->items.size(), 2u);
  EXPECT_TRUE(people().list_organisation_conversations("none", PageRequest{})->items.empty());

  ConversationBackfill backfill{ActorRef{ActorType::kAgent, "a"}, std::nullopt, "channel", ConversationStatus::kDone};
  EXPECT_TRUE(*people().backfill_conversation("o", "b", backfill));
  auto stored = **stores.conversation_store->get_conversation("o", "b");
  EXPECT_EQ(stored.visibility, "channel");
  EXPECT_EQ(stored.status, ConversationStatus::kDone);
  EXPECT_EQ(stored.last_message_at, at_ms(3));
  EXPECT_FALSE(*people().backfill_conversation("o", "zz", backfill));
}

// Removing a person or a whole conversation clears exactly the people area's entries.
TEST_F(PeopleTest, CleanupOfAPersonAndAConversation) {
  std::vector<ParticipantRecord> records{participant("c", ParticipantType::kUser, "u"),
                                         participant("c", ParticipantType::kAgent, "u")};
  ASSERT_TRUE(people().put_participants(records, {}));
  for (auto e : {entry("c", 1), entry("c", 1, "u", "w2"), entry("other", 1), entry("c", 1, "v")})
    ASSERT_TRUE(people().put_member_entry(e));
  ConversationRecord conversation;
  conversation.organisation_id = "o";
  conversation.id = "c";
  ASSERT_TRUE(people().remove_user_participant(conversation, "u", one_event()));
  EXPECT_EQ(people().list_participants("o", "c")->size(), 1u);  // the agent with the same id stays
  EXPECT_FALSE(*people().get_member_entry("o", "w2", "u", "c"));
  EXPECT_TRUE(people().get_member_entry("o", "w", "u", "other")->has_value());
  EXPECT_TRUE(people().get_member_entry("o", "w", "v", "c")->has_value());
  EXPECT_EQ(outbox_size(), 1u);

  ASSERT_TRUE(people().record_authored_message(MessageIndexEntry{"o", "c", "m", {"v"}, "v", std::nullopt, at_ms(1)}));
  ASSERT_TRUE(people().record_authored_message(MessageIndexEntry{"o", "k", "m", {}, "v", std::nullopt, at_ms(1)}));
  ASSERT_TRUE(people().put_workspace_conversation("o", "w", "c", at_ms(1)));
  ASSERT_TRUE(people().put_reaction(ReactionRecord{"o", "c", "m", "user:v", "+1", at_ms(1)}, {}));
  ASSERT_TRUE(people().delete_conversation_people(conversation));
  EXPECT_TRUE(people().list_participants("o", "c")->empty());
  EXPECT_FALSE(*people().get_member_entry("o", "w", "v", "c"));
  EXPECT_TRUE(people().list_workspace_conversations("o", "w", PageRequest{})->items.empty());
  EXPECT_TRUE(people().list_reactions("o", "c")->empty());
  EXPECT_EQ(people().list_authored_messages("o", "v")->size(), 1u);  // only conversation k's entry stays
  EXPECT_TRUE(people().list_user_mentions("o", "v", PageRequest{})->items.empty());
}

// Reactions: one per (message, participant, emoji), listed by those three.
TEST_F(PeopleTest, Reactions) {
  for (auto r : {ReactionRecord{"o", "c", "b", "user:a", "+1", at_ms(1)}, ReactionRecord{"o", "c", "a", "user:z", "+1", at_ms(2)},
                 ReactionRecord{"o", "c", "a", "user:a", "x", at_ms(3)}, ReactionRecord{"o", "c", "a", "user:a", "+1", at_ms(4)},
                 ReactionRecord{"o", "c", "a", "user:a", "+1", at_ms(5)}})
    ASSERT_TRUE(people().put_reaction(r, {}));
  auto listed = *people().list_reactions("o", "c");
  std::vector<std::string> order;
  for (const auto& r : listed) order.push_back(r.message_id + r.participant_key + r.emoji);
  EXPECT_EQ(order, (std::vector<std::string>{"auser:a+1", "auser:ax", "auser:z+1", "buser:a+1"}));
  EXPECT_EQ(listed[0].reacted_at, at_ms(5));
  ASSERT_TRUE(people().delete_reaction(ReactionRecord{"o", "c", "q", "user:a", "+1", {}}, one_event()));
  EXPECT_EQ(outbox_size(), 1u);
  ASSERT_TRUE(people().delete_reaction(ReactionRecord{"o", "c", "a", "user:a", "x", {}}, {}));
  EXPECT_EQ(people().list_reactions("o", "c")->size(), 3u);
}

NotificationRecord notification(std::string id, Instant expires, std::string user = "u", std::string org = "o") {
  NotificationRecord n;
  n.organisation_id = std::move(org);
  n.user_id = std::move(user);
  n.id = std::move(id);
  n.expires_at = expires;
  return n;
}

// Notifications page newest id first, hide the expired ones and go with their person.
TEST_F(PeopleTest, Notifications) {
  const Instant later = utc->now().plus(std::chrono::hours(1));
  for (auto id : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(people().put_notification(notification(id, later), {}));
  ASSERT_TRUE(people().put_notification(notification("c2", utc->now()), {}));  // expires exactly now
  ASSERT_TRUE(people().put_notification(notification("a", later, "u", "o2"), {}));
  auto ids = [&](std::optional<std::string> after, std::uint32_t limit, std::optional<std::string>* next) {
    auto page = *people().list_notifications("o", "u", PageRequest{std::move(after), limit});
    std::vector<std::string> out;
    for (const auto& n : page.items) out.push_back(n.id);
    *next = page.next_cursor;
    return out;
  };
  std::optional<std::string> next;
  EXPECT_EQ(ids(std::nullopt, 2, &next), (std::vector<std::string>{"e", "d"}));
  EXPECT_EQ(ids(next, 2, &next), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(ids(next, 2, &next), std::vector<std::string>{"a"});
  EXPECT_FALSE(next);
  EXPECT_EQ(ids(std::string("c5"), 9, &next).front(), "c");
  EXPECT_TRUE(ids(std::nullopt, 0, &next).empty());
  EXPECT_FALSE(next);
  EXPECT_FALSE(*people().get_notification("o", "u", "c2"));
  ASSERT_TRUE(people().put_notification(notification("c2", later), {}));
  EXPECT_TRUE(people().get_notification("o", "u", "c2")->has_value());

  ASSERT_TRUE(people().delete_user_notifications("o", "u"));
  EXPECT_FALSE(*people().get_notification("o", "u", "e"));
  EXPECT_TRUE(people().get_notification("o2", "u", "a")->has_value());
}

// Profiles are stored whole; the shared profile list keeps the asked order.
TEST_F(PeopleTest, ProfilesAndSpaceSettings) {
  for (auto user : {"a", "b"}) {
    UserProfileRecord p;
    p.organisation_id = "o";
    p.user_id = user;
    p.title = std::string("t-") + user;
    ASSERT_TRUE(people().put_user_profile(p, one_event()));
  }
  std::vector<std::string> asked{"b", "x", "a", "b"};
  std::vector<std::string> titles;
  const auto listed_p = people().get_user_profiles("o", asked);
  for (const auto& p : *listed_p) titles.push_back(*p.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"t-b", "t-a", "t-b"}));
  EXPECT_FALSE(*people().get_user_profile("o2", "a"));
  ASSERT_TRUE(people().delete_user_profile("o", "a"));
  EXPECT_EQ(outbox_size(), 2u);

  for (auto [space, agent] : {std::pair{"w", "a1"}, {"w", "a2"}, {"w2", "a1"}}) {
    AgentProfileRecord p;
    p.organisation_id = "o";
    p.workspace_id = space;
    p.agent_id = agent;
    ASSERT_TRUE(people().put_agent_profile(p, {}));
  }
  WorkspaceConversationSettingsRecord settings;
  settings.organisation_id = "o";
  settings.workspace_id = "w";
  ASSERT_TRUE(people().put_workspace_conversation_settings(settings, {}));
  ASSERT_TRUE(people().purge_workspace_profiles("o", "w"));
  ASSERT_TRUE(people().purge_workspace_profiles("o", "w"));
  EXPECT_FALSE(*people().get_agent_profile("o", "w", "a2"));
  EXPECT_TRUE(people().get_agent_profile("o", "w2", "a1")->has_value());
  EXPECT_FALSE(*people().get_workspace_conversation_settings("o", "w"));
}

// The message at a position is confirmed by id only.
TEST_F(PeopleTest, ConfirmMessageAtSeq) {
  StoredMessage m;
  m.id = "m1";
  m.seq = 4;
  ASSERT_TRUE(stores.conversation_store->append_message("o", "c", m));
  EXPECT_TRUE(*people().message_at_seq_has_id("o", "c", 4, "m1"));
  EXPECT_FALSE(*people().message_at_seq_has_id("o", "c", 4, "m2"));
  EXPECT_FALSE(*people().message_at_seq_has_id("o", "c", 5, "m1"));
  EXPECT_FALSE(*people().message_at_seq_has_id("o", "none", 4, "m1"));
}

}  // namespace
}  // namespace ruk::store::memory::testing
