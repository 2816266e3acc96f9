// Who reads and takes part in a conversation, with the people features off (the owner alone) and
// on (participants, visibility, channels), the guards built on it, the detail a caller is given,
// and the people operations beside them.
#include <algorithm>
#include <map>
#include <tuple>

#include "conversation_fixture.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_detail.hpp"
#include "ruk/core/conversations/conversation_guards.hpp"
#include "ruk/core/conversations/conversation_people.hpp"
#include "ruk/core/conversations/conversation_runs.hpp"
#include "ruk/core/conversations/people_indexes.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations::testing {
namespace {

using namespace std::chrono_literals;

class ConversationAccessTest : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    ann_ = add_user("ann");
    bo_ = add_user("bo");
    cy_ = add_user("cy");
    add_space("ws", {"ann", "bo", "cy"});
    add_space("other", {"ann"});
  }

  store::ConversationRecord conversation(const std::string& id, const std::string& visibility,
                                         std::optional<std::string> channel = std::nullopt) {
    auto c = add_conversation(id, "ann");
    c.visibility = visibility;
    c.created_by = ActorRef{ActorKind::kUser, "ann"};
    c.channel_id = std::move(channel);
    EXPECT_TRUE(stores_.conversation_store->put_conversation(c, {}).has_value());
    return c;
  }

  void participants(const std::string& conversation, std::vector<std::pair<std::string, ParticipantState>> people) {
    std::vector<ParticipantRecord> records;
    for (auto& [id, state] : people) {
      ParticipantRecord p;
      p.organisation_id = "org";
      p.conversation_id = conversation;
      p.workspace_id = "ws";
      p.id = id;
      p.state = state;
      p.joined_at = clock_->now();
      p.updated_at = clock_->now();
      records.push_back(p);
    }
    ASSERT_TRUE(stores_.people_store->put_participants(records, {}).has_value());
  }

  void channel(const std::string& id, store::ChannelMembership membership, std::vector<std::string> members,
               bool archived = false) {
    store::ChannelRecord c;
    c.organisation_id = "org";
    c.workspace_id = "ws";
    c.id = id;
    c.name = id;
    c.membership = membership;
    if (archived) c.archived_at = clock_->now();
    c.created_at = clock_->now();
    c.updated_at = clock_->now();
    std::vector<store::ChannelMemberRecord> records;
    for (auto& user : members) records.push_back({"org", "ws", id, user, std::nullopt, clock_->now(), std::nullopt});
    ASSERT_TRUE(stores_.channel_store->create_channel(c, records, {}).has_value());
  }

  void put_row(const std::string& conversation, const ChatMessage& m, std::int64_t seq) {
    ASSERT_TRUE(stores_.conversation_store
                    ->append_message("org", conversation, {m.id, seq, m.created_at, serialize_chat_message(m), "[]"})
                    .has_value());
  }

  Caller ann_, bo_, cy_;
};

TEST_P(ConversationAccessTest, GateClosedMeansTheOwnerAlone) {
  auto c = conversation("c1", "workspace");
  participants("c1", {{"bo", ParticipantState::kActive}});
  EXPECT_TRUE(require_conversation(services(), ann_, "ws", "c1").has_value());
  EXPECT_TRUE(require_conversation_participant(services(), ann_, "ws", "c1").has_value());
  auto other = require_conversation(services(), bo_, "ws", "c1");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message, "conversation not found");
  // A conversation of another space is not found, even for its owner.
  EXPECT_EQ(require_conversation(services(), ann_, "other", "c1").error().status, 404);
  EXPECT_EQ(require_conversation_by_id(services(), bo_, "c1").error().status, 404);
  EXPECT_TRUE(require_conversation_by_id(services(), ann_, "c1").has_value());
  EXPECT_EQ(require_people_features(services(), ann_, false).error().message, "conversation people not found");
}

TEST_P(ConversationAccessTest, ReadersOfEachKindOfConversation) {
  open_people_gate();
  conversation("private", "private");
  participants("private", {{"ann", ParticipantState::kActive}, {"bo", ParticipantState::kLeft}});
  conversation("open", "workspace");
  participants("open", {{"ann", ParticipantState::kActive}});
  channel("ch-open", store::ChannelMembership::kOpen, {"ann"});
  channel("ch-closed", store::ChannelMembership::kInvited, {"ann", "bo"});
  conversation("t-open", "channel", "ch-open");
  conversation("t-closed", "channel", "ch-closed");
  conversation("t-gone", "channel", "ch-deleted");
  participants("t-gone", {{"ann", ParticipantState::kActive}});
  auto by_key = conversation("keys", "private");
  by_key.created_by = ActorRef{ActorKind::kServiceIdentity, "si"};
  ASSERT_TRUE(stores_.conversation_store->put_conversation(by_key, {}).has_value());
  const Caller key = service_identity("si");
  const Caller other_key = service_identity("si2");

  struct Case {
    const char* conversation;
    const Caller* caller;
    bool reads;
  };
  const Case cases[] = {
      {"private", &ann_, true},      {"private", &bo_, false},      {"private", &key, false},
      {"open", &cy_, true},          {"open", &other_key, true},    {"t-open", &cy_, true},
      {"t-open", &other_key, true},  {"t-closed", &bo_, true},      {"t-closed", &cy_, false},
      {"t-closed", &other_key, false}, {"t-gone", &ann_, false},   {"keys", &key, true},
      {"keys", &other_key, false},
  };
  for (const auto& c : cases) {
    auto access = resolve_conversation_access(services(), stored_conversation(c.conversation));
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(conversation_visible_to(*c.caller, *access), c.reads) << c.conversation << " / " << c.caller->user_id();
  }
}

TEST_P(ConversationAccessTest, ReadersWhoDontTakePartMayNotPost) {
  open_people_gate();
  conversation("open", "workspace");
  participants("open", {{"ann", ParticipantState::kActive}});
  EXPECT_TRUE(require_conversation(services(), bo_, "ws", "open").has_value());
  auto post = require_conversation_participant(services(), bo_, "ws", "open");
  ASSERT_FALSE(post.has_value());
  EXPECT_EQ(post.error().code, "not_a_participant");
  EXPECT_TRUE(require_conversation_participant(services(), ann_, "ws", "open").has_value());
  // by id, a reader must also take part
  EXPECT_EQ(require_conversation_by_id(services(), bo_, "open").error().status, 404);
}

TEST_P(ConversationAccessTest, ArchivedChannelThreads) {
  open_people_gate();
  channel("ch", store::ChannelMembership::kOpen, {"ann", "bo"}, true);
  conversation("t", "channel", "ch");
  participants("t", {{"ann", ParticipantState::kActive}});
  EXPECT_EQ(require_conversation_participant(services(), ann_, "ws", "t").error().code, "channel_archived");
  EXPECT_EQ(require_conversation_participant(services(), bo_, "ws", "t").error().code, "not_a_participant");
  EXPECT_EQ(require_writing_participant(services(), ann_, "ws", "t").error().code, "channel_archived");
}

TEST_P(ConversationAccessTest, DetailShowsWhatTheCallerMaySee) {
  open_people_gate();
  auto c = conversation("c1", "workspace");
  participants("c1", {{"ann", ParticipantState::kActive}, {"bo", ParticipantState::kActive}});
  ChatMessage question;
  question.id = "q";
  question.role = ChatRole::kUser;
  question.created_at = clock_->now();
  question.parts = {TextPart{"question"}};
  put_row("c1", question, 0);
  ASSERT_TRUE(stores_.conversation_store->append_message("org", "c1", {"broken", 1, clock_->now(), "{", "[]"}).has_value());
  ChatMessage answer;
  answer.id = "a";
  answer.role = ChatRole::kAssistant;
  answer.created_at = clock_->now();
  answer.acting_for = ActorRef{ActorKind::kUser, "bo"};
  answer.thinking = {ChatThinking{"private reasoning", 0, std::nullopt}};
  answer.quote = MessageQuote{"q", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  put_row("c1", answer, 2);
  ASSERT_TRUE(stores_.conversation_ux_store->put_feedback("org", "c1", {"a", "ann", Feedback::kDown, clock_->now()}, {}).has_value());
  ASSERT_TRUE(stores_.people_store->put_reaction({"org", "c1", "a", "user:bo", "👍", clock_->now()}, {}).has_value());
  ASSERT_TRUE(stores_.people_store->put_reaction({"org", "c1", "a", "user:ann", "👍", clock_->now().plus(1s)}, {}).has_value());

  auto for_ann = load_conversation_detail(services(), ann_, stored_conversation("c1"));
  ASSERT_TRUE(for_ann.has_value()) << for_ann.error().text();
  ASSERT_EQ(for_ann->messages.size(), 2u);  // the unreadable row is left out
  const auto& shown = for_ann->messages[1];
  EXPECT_TRUE(shown.thinking.empty());
  EXPECT_EQ(shown.feedback, Feedback::kDown);
  ASSERT_EQ(shown.reactions.size(), 1u);
  EXPECT_EQ(shown.reactions[0].participants, (std::vector<std::string>{"user:bo", "user:ann"}));
  EXPECT_EQ(shown.quote->excerpt, "question");
  EXPECT_EQ(for_ann->conversation.kind, store::ConversationKind::kShared);

  auto for_bo = load_conversation_detail(services(), bo_, stored_conversation("c1"));
  ASSERT_TRUE(for_bo.has_value());
  EXPECT_EQ(for_bo->messages[1].thinking.size(), 1u);
  EXPECT_FALSE(for_bo->messages[1].feedback.has_value());
}

TEST_P(ConversationAccessTest, ClosedGateDetailIsThePlainView) {
  auto c = conversation("c1", "private");
  auto detail = load_conversation_detail(services(), ann_, c);
  ASSERT_TRUE(detail.has_value());
  EXPECT_FALSE(detail->stream_seq.has_value());
  EXPECT_FALSE(detail->conversation.kind.has_value());
  EXPECT_EQ(json::write(conversation_detail_to_value(*detail)).substr(0, 16), R"({"conversation":)");
  const auto value = conversation_detail_to_value(*detail);
  EXPECT_EQ(value.as_object().size(), 3u);  // conversation, messages, queue
}

TEST_P(ConversationAccessTest, WhoMayStillReadForTheSweep) {
  open_people_gate();
  auto c = conversation("c1", "workspace");
  add_user("gone", store::UserStatus::kDeactivated);
  add_user("new", store::UserStatus::kInvited);
  store::WorkspaceMemberRecord m{"org", "ws", "gone", store::WorkspaceRole::kEditor, store::JoinedVia::kAdded,
                                 std::nullopt, clock_->now(), clock_->now(), store::MemberType::kUser};
  auto invited = m;
  invited.user_id = "new";
  ASSERT_TRUE(stores_.workspace_store->put_member(std::vector{m, invited}, {}, {}).has_value());
  EXPECT_FALSE(*user_can_read_conversation(services(), c, "gone"));
  EXPECT_TRUE(*user_can_read_conversation(services(), c, "new"));
  auto personal = add_conversation("personal", "ann", std::nullopt);
  EXPECT_TRUE(*user_can_read_conversation(services(), personal, "ann"));
  EXPECT_FALSE(*user_can_read_conversation(services(), personal, "bo"));
}

TEST_P(ConversationAccessTest, ArchivingForOneself) {
  open_people_gate();
  conversation("c1", "private");
  participants("c1", {{"ann", ParticipantState::kActive}});
  channel("ch", store::ChannelMembership::kOpen, {"ann"});
  conversation("t", "channel", "ch");
  participants("t", {{"ann", ParticipantState::kActive}});
  ASSERT_TRUE(set_conversation_archived_for_caller(services(), ann_, "ws", "c1", true).has_value());
  EXPECT_TRUE(stores_.people_store->get_participant("org", "c1", "user:ann").value()->archived_at.has_value());
  ASSERT_TRUE(set_conversation_archived_for_caller(services(), ann_, "ws", "c1", false).has_value());
  EXPECT_FALSE(stores_.people_store->get_participant("org", "c1", "user:ann").value()->archived_at.has_value());
  EXPECT_EQ(set_conversation_archived_for_caller(services(), ann_, "ws", "t", true).error().status, 422);
  EXPECT_TRUE(set_conversation_archived_for_caller(services(), ann_, "ws", "t", false).has_value());
}

TEST_P(ConversationAccessTest, ProfileCards) {
  auto closed = load_profile_card(services(), "org", service_identity("si"), "bo");
  EXPECT_EQ(closed.error().message, "conversation people not found");  // the gate first
  open_people_gate();
  EXPECT_EQ(load_profile_card(services(), "org", service_identity("si"), "bo").error().code, "insufficient_scope");
  auto card = load_profile_card(services(), "org", ann_, "bo");
  ASSERT_TRUE(card.has_value());
  ASSERT_EQ(card->shared_workspaces.size(), 1u);
  EXPECT_EQ(card->shared_workspaces[0].id, "ws");
  add_user("stranger");
  EXPECT_EQ(load_profile_card(services(), "org", ann_, "stranger").error().message, "user not found");
  EXPECT_EQ(load_profile_card(services(), "org", ann_, "nobody").error().message, "user not found");
  auto own = load_profile_card(services(), "org", add_user("alone"), "alone");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->presence_hidden, false);
}

// The members of a platform-bound channel follow the people the platform reports: a departed
// member leaves the channel and only their open turns in its threads are asked to stop; only
// linked people of the space who can act join; a second sync with nothing new writes nothing.
TEST_P(ConversationAccessTest, PlatformChannelMembersFollowThePlatform) {
  open_people_gate();
  add_user("dee");  // not a member of the space
  channel("ch", store::ChannelMembership::kInvited, {"ann", "bo"});
  auto thread = conversation("t", "channel", "ch");
  auto elsewhere = conversation("elsewhere", "private");
  const auto in_thread = queue_agent_turn(services(), bo_, thread, TurnRequest{.model = "m"});
  const auto outside = queue_agent_turn(services(), bo_, elsewhere, TurnRequest{.model = "m"});
  ASSERT_TRUE(in_thread.has_value() && outside.has_value());

  const auto platform = [&](std::string platform_user, std::optional<std::string> user, bool removed = false) {
    store::PlatformMemberRecord m;
    m.organisation_id = "org";
    m.binding_id = "b1";
    m.platform_user_id = std::move(platform_user);
    m.user_id = std::move(user);
    m.updated_at = clock_->now();
    if (removed) m.removed_at = clock_->now();
    ASSERT_TRUE(stores_.chat_mirror_store->put_platform_member(m).has_value());
  };
  platform("U1", "ann");
  platform("U2", "bo", true);  // the mirror no longer counts them
  platform("U3", "cy");
  platform("U4", "dee");
  platform("U5", std::nullopt);

  const auto member_events = [&] {
    const auto page = stores_.outbox_store
                          ->list_unpublished_outbox(static_cast<std::int32_t>(events::event_shard("org")),
                                                    std::nullopt, Instant::max(), 500)
                          .value();
    std::map<std::string, int> counts;
    for (const auto& e : page.events) {
      if (e.subject.find("channel.member_") != std::string::npos) ++counts[e.subject];
    }
    return counts;
  };
  const auto members = [&] {
    std::vector<std::string> ids;
    const auto listed = stores_.channel_store->list_channel_members("org", "ch").value();
    for (const auto& m : listed) ids.push_back(m.user_id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };

  ASSERT_TRUE(sync_platform_channel_members(services(), "org", "ch", "b1").has_value());
  EXPECT_EQ(members(), (std::vector<std::string>{"ann", "cy"}));
  EXPECT_TRUE(stores_.job_store->get_job(in_thread->job_id).value()->cancel_requested);
  EXPECT_FALSE(stores_.job_store->get_job(outside->job_id).value()->cancel_requested);
  const auto after_first = member_events();
  EXPECT_EQ(after_first.at("ruk.events.v1.channel.member_removed"), 1);
  EXPECT_EQ(after_first.at("ruk.events.v1.channel.member_added"), 1);

  ASSERT_TRUE(sync_platform_channel_members(services(), "org", "ch", "b1").has_value());
  EXPECT_EQ(members(), (std::vector<std::string>{"ann", "cy"}));
  EXPECT_EQ(member_events(), after_first);
}

// Only a message written on the platform is refused; one written in the app, or any message of a
// conversation that is no channel thread, may be edited.
TEST_P(ConversationAccessTest, MessagesWrittenOnThePlatformAreEditedThere) {
  open_people_gate();
  channel("ch", store::ChannelMembership::kOpen, {"ann"});
  const auto thread = conversation("t", "channel", "ch");
  const auto mirrored = [&](const std::string& message_id, store::MirrorOrigin origin, store::Platform on) {
    store::MirrorMessageRecord m;
    m.platform_message_key = "key-" + message_id;
    m.organisation_id = "org";
    m.conversation_id = "t";
    m.message_id = message_id;
    m.origin = origin;
    m.platform = on;
    m.channel = "C1";
    m.platform_message_id = "p-" + message_id;
    m.platform_at = clock_->now();
    m.created_at = clock_->now();
    ASSERT_TRUE(stores_.chat_mirror_store->put_mirror_message(m).has_value());
  };
  mirrored("from-teams", store::MirrorOrigin::kPlatform, store::Platform::kTeams);
  mirrored("from-app", store::MirrorOrigin::kRuk, store::Platform::kSlack);

  const auto refused = refuse_platform_message_edit(services(), thread, "from-teams");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().status, 409);
  EXPECT_EQ(refused.error().code, "edit_on_platform");
  EXPECT_EQ(refused.error().message, "this message was written in teams: edit or delete it there");
  EXPECT_TRUE(refuse_platform_message_edit(services(), thread, "from-app").has_value());
  EXPECT_TRUE(refuse_platform_message_edit(services(), thread, "unmirrored").has_value());
  const auto plain = conversation("plain", "workspace");
  EXPECT_TRUE(refuse_platform_message_edit(services(), plain, "from-teams").has_value());
}

// The entry of the invitation steps and of a run's stream, refused in the order callers see.
TEST_P(ConversationAccessTest, EntriesOfPeopleStepsAndRunStreams) {
  conversation("c1", "workspace");
  participants("c1", {{"ann", ParticipantState::kActive}, {"bo", ParticipantState::kActive}});
  EXPECT_EQ(load_conversation_for_people(services(), ann_, "ws", "c1").error().message,
            "conversation people not found");  // the gate first
  open_people_gate();
  const auto key = load_conversation_for_people(services(), service_identity("si"), "ws", "c1");
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().status, 403);
  EXPECT_EQ(key.error().code, "insufficient_scope");
  EXPECT_EQ(load_conversation_for_people(services(), ann_, "other", "c1").error().message, "conversation not found");
  const auto entry = load_conversation_for_people(services(), bo_, "ws", "c1");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->access.participants.size(), 2u);

  EXPECT_EQ(authorize_run_stream(services(), std::nullopt, "ws", "c1").error().message, "conversation not found");
  EXPECT_TRUE(authorize_run_stream(services(), ann_, "ws", "c1").has_value());
}

// Each active person's member entry names the conversation's kind as they see it, and a direct
// conversation's peer: agents count towards a group, people who left count for nothing.
TEST_P(ConversationAccessTest, MemberEntriesNameTheKindAndThePeer) {
  struct Case {
    std::string visibility;
    std::vector<std::tuple<ParticipantType, std::string, ParticipantState>> people;
    store::ConversationKind kind;
    std::optional<std::string> peer;
  };
  const auto user = ParticipantType::kUser;
  const auto agent = ParticipantType::kAgent;
  const auto active = ParticipantState::kActive;
  const auto left = ParticipantState::kLeft;
  const Case cases[] = {
      {"private", {{user, "ann", active}, {user, "bo", active}}, store::ConversationKind::kDirect, "user:bo"},
      {"private", {{user, "ann", active}, {user, "bo", active}, {agent, "ruk", active}},
       store::ConversationKind::kGroup, std::nullopt},
      {"private", {{user, "ann", active}, {user, "bo", left}, {user, "cy", active}},
       store::ConversationKind::kDirect, "user:cy"},
      {"workspace", {{user, "ann", active}, {user, "bo", active}}, store::ConversationKind::kShared, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "c" + std::to_string(n++);
    const auto record = conversation(id, c.visibility);
    std::vector<ParticipantRecord> records;
    for (const auto& [type, who, state] : c.people) {
      ParticipantRecord p;
      p.organisation_id = "org";
      p.conversation_id = id;
      p.workspace_id = "ws";
      p.participant_type = type;
      p.id = who;
      p.state = state;
      p.joined_at = clock_->now();
      p.updated_at = clock_->now();
      records.push_back(p);
    }
    ASSERT_TRUE(stores_.people_store->put_participants(records, {}).has_value());
    ASSERT_TRUE(update_conversation_participants(services(), record).has_value()) << id;

    const auto entry = stores_.people_store->get_member_entry("org", "ws", "ann", id).value();
    ASSERT_TRUE(entry.has_value()) << id;
    EXPECT_EQ(entry->kind, c.kind) << id;
    EXPECT_EQ(entry->peer_key, c.peer) << id;
    for (const auto& [type, who, state] : c.people) {
      if (type != user || state == active) continue;
      EXPECT_FALSE(stores_.people_store->get_member_entry("org", "ws", who, id).value().has_value()) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ConversationAccessTest, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing
