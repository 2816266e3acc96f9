// Contract of push subscriptions, member entries, the audit log and data exports.
#include "contract/contract_base.hpp"
#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"

namespace ruk::store::testing {

class PeopleContentContract : public StoreContract {
 protected:
  PushSubscriptionRecord push(const std::string& id, Instant created) {
    PushSubscriptionRecord p;
    p.organisation_id = "org";
    p.user_id = "u1";
    p.id = id;
    p.endpoint = "https://push.example/" + id;
    p.locale = "en";
    p.created_at = created;
    p.updated_at = created;
    return p;
  }
  AuditRecord audit(const std::string& id, Instant occurred, RetentionSpan retention = {}) {
    AuditRecord a;
    a.organisation_id = "org";
    a.occurred_at = occurred;
    a.event_id = id;
    a.subject = "user.updated";
    a.actor_type = "system";
    a.target_type = "user";
    a.target_id = "u1";
    a.envelope = "bytes";
    a.retention = retention;
    return a;
  }
  DataExportRecord data_export(const std::string& id, const std::string& requester) {
    DataExportRecord d;
    d.organisation_id = "org";
    d.id = id;
    d.subject_user_id = requester;
    d.requested_by = requester;
    d.locale = "en";
    d.created_at = now();
    return d;
  }
};

TEST_P(PeopleContentContract, PushSubscriptionsKeepTheirFirstCreation) {
  auto& subscriptions = *stores().push_subscription_store;
  const Instant t = now();
  ASSERT_TRUE(subscriptions.put_push_subscription(push("b", t)).has_value());
  ASSERT_TRUE(subscriptions.put_push_subscription(push("a", t)).has_value());
  ASSERT_TRUE(subscriptions.put_push_subscription(push("c", t.minus(std::chrono::seconds(1)))).has_value());
  auto again = push("c", t.plus(std::chrono::hours(1)));
  again.locale = "de";
  ASSERT_TRUE(subscriptions.put_push_subscription(again).has_value());
  auto listed = subscriptions.list_push_subscriptions("org", "u1").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "c");
  EXPECT_EQ(listed[0].locale, "de");
  EXPECT_EQ(listed[0].created_at, t.minus(std::chrono::seconds(1)));
  EXPECT_EQ(listed[1].id, "a");

  ASSERT_TRUE(subscriptions.update_push_subscription("org", "u1", "a", std::nullopt, 3).has_value());
  ASSERT_TRUE(subscriptions.update_push_subscription("org", "u1", "ghost", t, 1).has_value());
  auto a = subscriptions.list_push_subscriptions("org", "u1").value()[1];
  EXPECT_EQ(a.failures, 3u);
  EXPECT_FALSE(a.last_success_at.has_value());
  EXPECT_TRUE(subscriptions.delete_push_subscription("org", "u1", "a").value());
  EXPECT_FALSE(subscriptions.delete_push_subscription("org", "u1", "a").value());
  ASSERT_TRUE(subscriptions.delete_user_push_subscriptions("org", "u1").has_value());
  EXPECT_TRUE(subscriptions.list_push_subscriptions("org", "u1").value().empty());
}

// Entries within the same millisecond are paged without skipping any (the key keeps nanoseconds).
TEST_P(PeopleContentContract, MemberEntriesPageByExactActivity) {
  auto& people = *stores().people_store;
  const Instant base = Instant::from_unix_millis(1'700'000'000'123);
  const std::pair<const char*, std::int64_t> rows[] = {{"a", 100}, {"b", 300}, {"c", 300}, {"d", 200}};
  for (auto [conv, extra_ns] : rows) {
    ConversationMemberEntry e{"org", "ws", "u1", conv, ConversationKind::kDirect, std::string("agent:x"),
                              std::nullopt, base.plus(std::chrono::nanoseconds(extra_ns))};
    ASSERT_TRUE(people.put_member_entry(e).has_value());
  }
  std::vector<std::string> seen;
  PageRequest page{std::nullopt, 1};
  for (int i = 0; i < 10; ++i) {
    auto result = people.list_member_entries("org", "ws", "u1", page).value();
    for (const auto& e : result.items) seen.push_back(e.conversation_id);
    if (!result.next_cursor) break;
    page.cursor = result.next_cursor;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "d", "a"}));

  ConversationMemberEntry replaced{"org", "ws", "u1", "a", std::nullopt, std::nullopt, NotifyLevel::kMentions,
                                   base.plus(std::chrono::seconds(1))};
  ASSERT_TRUE(people.put_member_entry(replaced).has_value());
  auto first = people.list_member_entries("org", "ws", "u1", PageRequest{std::string("garbage"), 1}).value();
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_EQ(first.items[0], replaced);
  EXPECT_TRUE(people.list_member_entries("org", "ws", "u1", PageRequest{std::nullopt, 0}).value().items.empty());
}

TEST_P(PeopleContentContract, AuditListsAPersonsEntriesNewestFirst) {
  auto& log = *stores().audit_store;
  const Instant t = now();
  AuditRecord acted = audit("e2", t);
  acted.actor_user_id = "u1";
  acted.target_type = "file";
  AuditRecord capital = audit("e3", t.plus(std::chrono::seconds(1)));
  capital.target_type = "User";
  const AuditRecord records[] = {audit("e1", t, RetentionSpan{86'400, 0}), acted, capital,
                                 audit("e4", t.minus(std::chrono::seconds(1)), RetentionSpan{UINT64_MAX, 0})};
  ASSERT_TRUE(log.append_audit(records).has_value());
  auto listed = log.list_audit("org", "u1", 10).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].event_id, "e1");
  EXPECT_EQ(listed[1].event_id, "e2");
  EXPECT_EQ(listed[2].event_id, "e4");
  EXPECT_TRUE(listed[0].envelope.empty());
  EXPECT_EQ(log.list_audit("org", "u1", 1).value().size(), 1u);
  EXPECT_TRUE(log.list_audit("org", "u1", 0).value().empty());

  clock().advance(std::chrono::hours(24));
  auto later = log.list_audit("org", "u1", 10).value();
  if (!applies_retention()) {
    EXPECT_EQ(later.size(), 3u);  // entries past their retention are still listed
    return;
  }
  ASSERT_EQ(later.size(), 2u);  // e1 expired; e2 has no retention; e4's retention saturates
  EXPECT_EQ(later[0].event_id, "e2");
}

TEST_P(PeopleContentContract, DataExportsPageForTheirRequester) {
  auto& exports = *stores().data_export_store;
  for (const char* id : {"x1", "x2", "x3"}) ASSERT_TRUE(exports.put_data_export(data_export(id, "u1"), {}).has_value());
  ASSERT_TRUE(exports.put_data_export(data_export("y1", "u2"), {}).has_value());
  auto ready = data_export("x2", "u1");
  ready.status = DataExportStatus::kReady;
  const OutboxEvent events[] = {make_event("export.ready")};
  ASSERT_TRUE(exports.put_data_export(ready, events).has_value());
  EXPECT_EQ(exports.get_data_export("org", "x2").value(), ready);
  EXPECT_FALSE(exports.get_data_export("other", "x2").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"export.ready"});

  auto first = exports.list_my_data_exports("org", "u1", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].id, "x3");
  EXPECT_EQ(first.next_cursor, "x2");
  auto rest = exports.list_my_data_exports("org", "u1", PageRequest{first.next_cursor, 2}).value();
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_FALSE(rest.next_cursor.has_value());
  EXPECT_EQ(exports.list_data_exports("org").value().size(), 4u);
}

TEST_P(PeopleContentContract, NotificationsExpireAndPageById) {
  auto& people = *stores().people_store;
  auto note = [&](const std::string& id, Instant expires) {
    NotificationRecord n;
    n.organisation_id = "org";
    n.user_id = "u1";
    n.id = id;
    n.kind = NotificationKind::kMention;
    n.workspace_id = "w";
    n.created_at = now();
    n.expires_at = expires;
    return n;
  };
  const Instant later = now().plus(std::chrono::hours(1));
  const OutboxEvent events[] = {make_event("notified")};
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(people.put_notification(note(id, later), {}).has_value());
  ASSERT_TRUE(people.put_notification(note("x", now()), events).has_value());  // already expired
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"notified"});
  EXPECT_FALSE(people.get_notification("org", "u1", "x").value().has_value());
  auto read = note("b", later);
  read.read_at = now();
  ASSERT_TRUE(people.put_notification(read, {}).has_value());
  EXPECT_EQ(people.get_notification("org", "u1", "b").value(), read);

  auto page = people.list_notifications("org", "u1", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].id, "c");
  EXPECT_EQ(page.next_cursor, "b");
  page = people.list_notifications("org", "u1", PageRequest{page.next_cursor, 2}).value();
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_FALSE(page.next_cursor.has_value());

  ASSERT_TRUE(people.delete_user_notifications("org", "u1").has_value());
  EXPECT_TRUE(people.list_notifications("org", "u1", PageRequest{}).value().items.empty());
}

// Mentions at one instant order by conversation id, then message id, both descending, and a page
// boundary compares that pair: joined as "conversation/message" texts, a conversation id that
// extends another ("c" and "c-1") would sort one way and compare the other, losing rows.
TEST_P(PeopleContentContract, MentionsPageByTheConversationAndMessagePair) {
  auto& people = *stores().people_store;
  const Instant t = now();
  for (const auto& [conversation, message] : {std::pair{"c", "z"}, std::pair{"c-1", "a"}, std::pair{"c", "a"}})
    ASSERT_TRUE(people.record_authored_message(MessageIndexEntry{"org", conversation, message, {"u"}, std::nullopt,
                                                                 std::nullopt, t})
                    .has_value());
  const std::vector<std::string> expected = {"c-1/a", "c/z", "c/a"};
  auto key = [](const MentionEntry& m) { return m.conversation_id + "/" + m.message_id; };
  std::vector<std::string> whole;
  const auto all = people.list_user_mentions("org", "u", PageRequest{std::nullopt, 10}).value();
  for (const auto& m : all.items) whole.push_back(key(m));
  EXPECT_EQ(whole, expected);
  std::vector<std::string> paged;
  PageRequest page{std::nullopt, 1};
  for (int i = 0; i < 5; ++i) {
    auto got = people.list_user_mentions("org", "u", page).value();
    for (const auto& m : got.items) paged.push_back(key(m));
    if (!got.next_cursor) break;
    page.cursor = got.next_cursor;
  }
  EXPECT_EQ(paged, expected);
}

TEST_P(PeopleContentContract, MessageIndexesAndReactions) {
  auto& people = *stores().people_store;
  const Instant t = now();
  const Instant later = t.plus(std::chrono::seconds(5));
  MessageIndexEntry entry{"org", "c2", "m1", {"u2", "u2", "u3"}, std::string("u1"), std::string("u1"), t};
  ASSERT_TRUE(people.record_authored_message(entry).has_value());
  entry.created_at = later;
  ASSERT_TRUE(people.record_authored_message(entry).has_value());
  ASSERT_TRUE(people.record_authored_message(
                        MessageIndexEntry{"org", "c1", "m9", {}, std::nullopt, std::string("u1"), t})
                  .has_value());
  EXPECT_EQ(people.list_authored_messages("org", "u1").value(),
            (std::vector<AuthoredMessage>{{"c1", "m9", false, true, t}, {"c2", "m1", true, true, t}}));
  auto mentions = people.list_user_mentions("org", "u2", PageRequest{std::nullopt, 10}).value();
  ASSERT_EQ(mentions.items.size(), mention_per_instant() ? 2u : 1u);
  EXPECT_EQ(mentions.items[0].mentioned_at, later);

  const UserMention gone[] = {{"u3", "c2", "m1", later}, {"u3", "c9", "none", t}};
  ASSERT_TRUE(people.delete_mentions("org", gone).has_value());
  EXPECT_EQ(people.list_user_mentions("org", "u3", PageRequest{}).value().items.size(),
            mention_per_instant() ? 1u : 0u);

  const OutboxEvent events[] = {make_event("reacted")};
  ASSERT_TRUE(people.put_reaction(ReactionRecord{"org", "c2", "m1", "user:u2", "+1", t}, {}).has_value());
  ASSERT_TRUE(people.put_reaction(ReactionRecord{"org", "c2", "m1", "user:u2", "+1", later}, events).has_value());
  ASSERT_TRUE(people.put_reaction(ReactionRecord{"org", "c2", "m0", "agent:a", "eyes", t}, {}).has_value());
  auto reactions = people.list_reactions("org", "c2").value();
  ASSERT_EQ(reactions.size(), 2u);
  EXPECT_EQ(reactions[0].message_id, "m0");
  EXPECT_EQ(reactions[1].reacted_at, later);
  ASSERT_TRUE(people.delete_reaction(ReactionRecord{"org", "c2", "m0", "agent:a", "eyes", later}, {}).has_value());
  EXPECT_EQ(people.list_reactions("org", "c2").value().size(), 1u);

  ASSERT_TRUE(people.put_member_entry(ConversationMemberEntry{"org", "w", "u1", "c2", std::nullopt, std::nullopt,
                                                              std::nullopt, t})
                  .has_value());
  ASSERT_TRUE(people.delete_conversation_people(make_conversation("c2")).has_value());
  EXPECT_TRUE(people.list_reactions("org", "c2").value().empty());
  EXPECT_TRUE(people.list_user_mentions("org", "u2", PageRequest{}).value().items.empty());
  EXPECT_EQ(people.list_authored_messages("org", "u1").value().size(), 1u);
  EXPECT_TRUE(people.list_member_entries("org", "w", "u1", PageRequest{}).value().items.empty());
  ASSERT_TRUE(people.delete_user_message_indexes("org", "u1").has_value());
  EXPECT_TRUE(people.list_authored_messages("org", "u1").value().empty());
}

TEST_P(PeopleContentContract, ParticipantsAndMemberEntries) {
  auto& people = *stores().people_store;
  const Instant t = now();
  auto participant = [&](const std::string& conv, ParticipantType type, const std::string& id) {
    ParticipantRecord p;
    p.organisation_id = "org";
    p.conversation_id = conv;
    p.workspace_id = "w";
    p.participant_type = type;
    p.id = id;
    p.joined_at = t;
    p.updated_at = t;
    return p;
  };
  auto bob = participant("c1", ParticipantType::kUser, "bob");
  bob.notify = NotifyLevel::kNewPosts;
  const ParticipantRecord first[] = {bob, participant("c1", ParticipantType::kAgent, "helper")};
  ASSERT_TRUE(people.put_participants(first, {}).has_value());
  const ParticipantRecord more[] = {participant("c1", ParticipantType::kUser, "bob"),
                                    participant("c1", ParticipantType::kUser, "amy"),
                                    participant("c1", ParticipantType::kUser, "amy")};
  EXPECT_EQ(people.add_missing_participants(more).value(), std::vector<std::string>{"user:amy"});
  auto listed = people.list_participants("org", "c1").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(participant_key(listed[0]), "agent:helper");
  EXPECT_EQ(people.get_participant("org", "c1", "user:bob").value(), bob);  // new_posts survives the round trip

  const OutboxEvent events[] = {make_event("left")};
  EXPECT_FALSE(people.update_participant_if_present("org", "c1", "user:ghost", ParticipantState::kLeft, t, events)
                   .value());
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_TRUE(people.update_participant_if_present("org", "c1", "user:bob", ParticipantState::kLeft, t, events)
                  .value());
  EXPECT_EQ(people.get_participant("org", "c1", "user:bob").value()->state, ParticipantState::kLeft);
  ASSERT_TRUE(people.put_participants(std::vector{participant("c0", ParticipantType::kUser, "bob")}, {}).has_value());
  EXPECT_EQ(people.list_user_participations("org", "bob").value(),
            (std::vector<UserParticipation>{{"w", "c0", ParticipantState::kActive}, {"w", "c1", ParticipantState::kLeft}}));

  ASSERT_TRUE(people.put_member_entry(ConversationMemberEntry{"org", "w", "bob", "c1", ConversationKind::kGroup,
                                                              std::nullopt, std::nullopt, t})
                  .has_value());
  ConversationTouch touch{"org", "w", "c1", {"bob", "nobody"}, std::chrono::seconds(10),
                          t.plus(std::chrono::seconds(5)), true};
  // Bob's entry moved 5 s ago, under the interval: skipped; the index row is created.
  EXPECT_EQ(people.touch_workspace_conversation(touch).value(), (TouchCounts{1, 2}));
  EXPECT_EQ(people.touch_workspace_conversation(touch).value(), (TouchCounts{0, 3}));
  touch.at = t.plus(std::chrono::seconds(20));
  EXPECT_EQ(people.touch_workspace_conversation(touch).value(), (TouchCounts{2, 1}));
  EXPECT_EQ(people.get_member_entry("org", "w", "bob", "c1").value()->last_message_at, touch.at);

  ASSERT_TRUE(people.remove_user_participant(make_conversation("c1"), "bob", {}).has_value());
  EXPECT_FALSE(people.get_participant("org", "c1", "user:bob").value().has_value());
  EXPECT_FALSE(people.get_member_entry("org", "w", "bob", "c1").value().has_value());
  EXPECT_TRUE(people.get_participant("org", "c1", "user:amy").value().has_value());

  auto& conversations = *stores().conversation_store;
  ASSERT_TRUE(conversations.put_conversation(make_conversation("c1"), {}).has_value());
  ASSERT_TRUE(conversations.append_message("org", "c1", make_message("m0", 0)).has_value());
  EXPECT_TRUE(people.message_at_seq_has_id("org", "c1", 0, "m0").value());
  EXPECT_FALSE(people.message_at_seq_has_id("org", "c1", 0, "other").value());
  EXPECT_FALSE(people.message_at_seq_has_id("org", "c1", 1, "m0").value());
  const ConversationBackfill backfill{ActorRef{ActorType::kUser, "u1"}, std::nullopt, "workspace",
                                      ConversationStatus::kDone};
  EXPECT_TRUE(people.backfill_conversation("org", "c1", backfill).value());
  EXPECT_FALSE(people.backfill_conversation("org", "missing", backfill).value());
  auto back = conversations.get_conversation("org", "c1").value().value();
  EXPECT_EQ(back.visibility, "workspace");
  EXPECT_EQ(back.status, ConversationStatus::kDone);
}

// A touch earlier than the indexed time never moves the space index back, even when the
// difference of the two times overflows 64 bits.
TEST_P(PeopleContentContract, SpaceIndexNeverMovesBackAcrossTheRange) {
  auto& people = *stores().people_store;
  ASSERT_TRUE(people.put_workspace_conversation("org", "w", "c1", Instant::max()).has_value());
  const ConversationTouch back{"org", "w", "c1", {}, std::chrono::nanoseconds(0), Instant::min(), true};
  EXPECT_EQ(people.touch_workspace_conversation(back).value(), (TouchCounts{0, 1}));
  ASSERT_TRUE(people.put_workspace_conversation("org", "w", "c2", Instant::min()).has_value());
  const ConversationTouch forward{"org", "w", "c2", {}, std::chrono::seconds(10), Instant::max(), true};
  EXPECT_EQ(people.touch_workspace_conversation(forward).value(), (TouchCounts{1, 0}));
  const auto page = people.list_workspace_conversations("org", "w", PageRequest{std::nullopt, 10}).value();
  ASSERT_EQ(page.items.size(), 2u);
  for (const auto& item : page.items) EXPECT_EQ(item.last_message_at, Instant::max()) << item.conversation_id;
}

TEST_P(PeopleContentContract, ProfilesAndSpaceSettings) {
  auto& people = *stores().people_store;
  UserProfileRecord profile;
  profile.organisation_id = "org";
  profile.user_id = "u1";
  profile.status = CustomStatus{std::string("x"), std::nullopt, std::nullopt};
  profile.notifications.levels = {{"direct", NotifyLevel::kNewPosts}, {"group", NotifyLevel::kAll}};
  profile.notifications.email_off = {NotificationKind::kMention};
  profile.notifications.delivery["ask"] = KindDelivery{DeliveryMethod::kEmail, DeliveryFrequency::kDaily};
  profile.updated_at = now();
  const OutboxEvent events[] = {make_event("profile")};
  ASSERT_TRUE(people.put_user_profile(profile, events).has_value());
  EXPECT_EQ(people.get_user_profile("org", "u1").value(), profile);
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"profile"});
  const std::string ids[] = {"u1", "nobody", "u1"};
  EXPECT_EQ(people.get_user_profiles("org", ids).value().size(), 2u);
  EXPECT_TRUE(people.get_user_profiles("org", {}).value().empty());
  ASSERT_TRUE(people.delete_user_profile("org", "u1").has_value());
  ASSERT_TRUE(people.delete_user_profile("org", "u1").has_value());
  EXPECT_FALSE(people.get_user_profile("org", "u1").value().has_value());

  AgentProfileRecord agent{"org", "w", "a1", std::nullopt, std::nullopt, std::nullopt, false, now()};
  ASSERT_TRUE(people.put_agent_profile(agent, {}).has_value());
  ASSERT_TRUE(people.put_agent_profile(AgentProfileRecord{"org", "w2", "a1", {}, {}, {}, true, now()}, {})
                  .has_value());
  EXPECT_EQ(people.get_agent_profile("org", "w", "a1").value(), agent);
  WorkspaceConversationSettingsRecord settings{"org", "w", AgentConversations::kShared, std::string("ch"),
                                               InvitePolicy::kCreator, 30u, true, now()};
  ASSERT_TRUE(people.put_workspace_conversation_settings(settings, {}).has_value());
  EXPECT_EQ(people.get_workspace_conversation_settings("org", "w").value(), settings);
  ASSERT_TRUE(people.purge_workspace_profiles("org", "w").has_value());
  EXPECT_FALSE(people.get_agent_profile("org", "w", "a1").value().has_value());
  EXPECT_FALSE(people.get_workspace_conversation_settings("org", "w").value().has_value());
  EXPECT_TRUE(people.get_agent_profile("org", "w2", "a1").value().has_value());
}

RUK_STORE_CONTRACT(PeopleContentContract);

}  // namespace ruk::store::testing
