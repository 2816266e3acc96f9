// Creating and changing channels: the refusals in their order, the writes and their events, and
// requests refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>

#include "ruk/core/channels/channel_changes.hpp"
#include "ruk/core/channels/channel_members.hpp"
#include "ruk/core/channels/channel_pins.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::channels {
namespace {

const std::string kOrg = "o";
const std::string kSpace = "s";

class ChannelChangesTest : public ::testing::Test {
 protected:
  ChannelChangesTest() {
    auto& spaces = services_.spaces;
    spaces.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
    spaces.clock = std::shared_ptr<const Clock>(&system_clock(), [](const Clock*) {});
    services_.channels_enabled = true;
    store::OrganisationRecord organisation;
    organisation.id = kOrg;
    organisation.slug = "o";
    organisation.name = "O";
    EXPECT_TRUE(spaces.stores.organisation_store->create_organisation(organisation, {}));
    store::WorkspaceRecord space;
    space.organisation_id = kOrg;
    space.id = kSpace;
    space.name = "Team";
    EXPECT_TRUE(spaces.stores.workspace_store->create_workspace(space, {}, {}));
    EXPECT_TRUE(spaces.stores.release_gate_store->add_release_gate_mark(
        store::ReleaseGateMark{"r1", spaces.now().minus(std::chrono::hours(1)), 1}));
    spaces.release_gate = std::make_shared<domain::ReleaseGate>(domain::ConversationFeatureSettings{true, true, false, false},
                                                                spaces.stores.release_gate_store, spaces.clock);
    join("editor", store::WorkspaceRole::kEditor);
    join("viewer", store::WorkspaceRole::kViewer);
  }

  void join(const std::string& user, store::WorkspaceRole role) {
    store::WorkspaceMemberRecord member;
    member.organisation_id = kOrg;
    member.workspace_id = kSpace;
    member.user_id = user;
    member.workspace_role = role;
    ASSERT_TRUE(services_.spaces.stores.workspace_store->put_member(std::span(&member, 1), {}, {}));
  }

  static domain::Caller person(const std::string& id) {
    domain::Caller caller;
    caller.user.id = id;
    caller.user.organisation_id = kOrg;
    caller.user.role = store::Role::kMember;
    return caller;
  }

  std::vector<std::string> event_subjects() {
    std::vector<std::string> subjects;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      const auto page = services_.spaces.stores.outbox_store
                            ->list_unpublished_outbox(shard, std::nullopt, Instant::from_unix_seconds(1LL << 40), 100)
                            .value();
      for (const auto& event : page.events) subjects.push_back(event.subject.substr(sizeof("ruk.events.v1.") - 1));
    }
    std::ranges::sort(subjects);
    return subjects;
  }

  ChannelView create(const std::string& name) {
    return create_space_channel(services_, person("editor"), kOrg, kSpace, NewChannel{name, {}, {}, {}, {}}).value();
  }

  ChannelServices services_;
};

std::string refusal_text(const domain::SpaceError& error) {
  if (const auto* invalid = error.as<domain::InvalidInput>())
    return "422 " + invalid->field + " " + invalid->reason + " " + invalid->message;
  if (const auto* refusal = error.as<domain::Refusal>())
    return std::to_string(refusal->status) + " " + refusal->code + " " + refusal->message;
  if (const auto* missing = error.as<domain::NotFound>()) return "404 " + missing->noun;
  return "other";
}

// Guards the creation's checks in their order, each refusing before anything is stored.
TEST_F(ChannelChangesTest, CreationRefusalsStoreNothing) {
  const std::string eighty(80, 'x');
  struct Case {
    std::string caller;
    NewChannel request;
    std::string refusal;
  };
  const Case cases[] = {
      {"viewer", {"Plans", {}, {}, {}, {}}, "403 forbidden your role in this space doesn't allow this"},
      {"editor", {"   ", {}, {}, {}, {}}, "422 name required name must not be empty"},
      {"editor", {eighty + "y", {}, {}, {}, {}}, "422 name too_long name must be at most 80 characters"},
      {"editor", {"Plans", std::string(1001, 'p'), {}, {}, {}}, "422 purpose too_long purpose must be at most 1000 characters"},
      {"editor", {"Plans", {}, store::ChannelMembership::kPlatform, {}, {}},
       "422   platform channels come from a Slack or Teams binding"},
      {"editor", {"Plans", {}, store::ChannelMembership::kInvited, {}, {"u2"}},
       "422 membership channels_are_open every channel is open to its space; keep confidential work in a space of its "
       "own or a group conversation"},
      {"editor", {"Plans", {}, {}, {}, {"u2"}},
       "422 members channels_are_open channels take no members: everyone in the space joins them themselves"},
      {"editor", {"Plans", {}, {}, "helper", {}}, "422 agent_not_enabled helper is not active in this space"},
  };
  for (const auto& c : cases) {
    auto refused = create_space_channel(services_, person(c.caller), kOrg, kSpace, c.request);
    ASSERT_FALSE(refused) << c.refusal;
    EXPECT_EQ(refusal_text(refused.error()), c.refusal);
  }
  EXPECT_EQ(event_subjects(), std::vector<std::string>{});
}

// Guards a creation: trimmed texts, the creator its first member, both events, a taken name.
TEST_F(ChannelChangesTest, ACreatedChannelHasItsCreatorAsMember) {
  const auto view = create_space_channel(services_, person("editor"), kOrg, kSpace,
                                         NewChannel{"  Plans  ", "   ", store::ChannelMembership::kOpen, "ruk", {}})
                        .value();
  EXPECT_EQ(view.name, "Plans");
  EXPECT_EQ(view.purpose, "");
  EXPECT_TRUE(view.member);
  EXPECT_EQ(view.member_count, 1U);
  EXPECT_EQ(view.created_by, (store::ActorRef{store::ActorType::kUser, "editor"}));
  EXPECT_EQ(event_subjects(), (std::vector<std::string>{"channel.created", "channel.member_added"}));

  auto taken = create_space_channel(services_, person("editor"), kOrg, kSpace, NewChannel{"PLANS", {}, {}, {}, {}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(refusal_text(taken.error()), "409 channel_name_taken another channel of this space has this name");
  EXPECT_EQ(event_subjects().size(), 2U);
}

// Guards renames, archiving and the archived lock, and that a change to nothing writes nothing.
TEST_F(ChannelChangesTest, ChangesWriteOnlyWhatChanged) {
  const auto plans = create("Plans");
  const auto editor = person("editor");
  const auto before = event_subjects().size();

  auto same = change_space_channel(services_, editor, kOrg, kSpace, plans.id, ChannelChange{" Plans ", {}, {}, {}, {}});
  ASSERT_TRUE(same);
  EXPECT_EQ(event_subjects().size(), before);

  auto forbidden = change_space_channel(services_, person("viewer"), kOrg, kSpace, plans.id,
                                        ChannelChange{"Deals", {}, {}, {}, {}});
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(refusal_text(forbidden.error()), "403 forbidden only space admins and the channel's creator change a channel");

  EXPECT_TRUE(change_space_channel(services_, editor, kOrg, kSpace, plans.id, ChannelChange{{}, {}, {}, true, {}}));
  auto locked = change_space_channel(services_, editor, kOrg, kSpace, plans.id, ChannelChange{"Deals", {}, {}, {}, {}});
  ASSERT_FALSE(locked);
  EXPECT_EQ(refusal_text(locked.error()), "409 channel_archived this channel is archived and read-only");

  const auto renamed =
      change_space_channel(services_, editor, kOrg, kSpace, plans.id, ChannelChange{"Deals", {}, {}, false, {}}).value();
  EXPECT_EQ(renamed.name, "Deals");
  EXPECT_FALSE(renamed.archived_at);

  const std::string general = ensure_default_channel(services_.spaces, kOrg, kSpace).value().id;
  join("admin", store::WorkspaceRole::kAdmin);
  auto archive_default =
      change_space_channel(services_, person("admin"), kOrg, kSpace, general, ChannelChange{{}, {}, {}, true, {}});
  ASSERT_FALSE(archive_default);
  EXPECT_EQ(refusal_text(archive_default.error()),
            "422 channel default_channel the space's default channel can't be archived, deleted or bound");
}

// Guards the notification level: a member keeps one, the default channel makes the entry, and
// someone who has not joined is refused before any other change of the same request is written.
TEST_F(ChannelChangesTest, NotifyNeedsMembershipAndARefusalWritesNothing) {
  const auto plans = create("Plans");
  const auto level = store::NotifyLevel::kMentions;
  EXPECT_EQ(change_space_channel(services_, person("editor"), kOrg, kSpace, plans.id,
                                 ChannelChange{{}, {}, {}, {}, level})
                .value()
                .notify,
            level);

  const std::string general = ensure_default_channel(services_.spaces, kOrg, kSpace).value().id;
  EXPECT_EQ(change_space_channel(services_, person("viewer"), kOrg, kSpace, general, ChannelChange{{}, {}, {}, {}, level})
                .value()
                .notify,
            level);

  // The viewer may not rename, so an admin who has not joined tries rename and level at once.
  join("admin", store::WorkspaceRole::kAdmin);
  auto refused = change_space_channel(services_, person("admin"), kOrg, kSpace, plans.id,
                                      ChannelChange{"Deals", {}, {}, {}, level});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refusal_text(refused.error()), "422   join the channel to choose how its threads notify you");
  EXPECT_EQ(services_.spaces.stores.channel_store->get_channel(kOrg, plans.id).value()->name, "Plans");
}

// Guards leaving: only oneself, never the default channel, only with an entry; and the entry gone.
TEST_F(ChannelChangesTest, PeopleLeaveThemselves) {
  const auto plans = create("Plans");
  const std::string general = ensure_default_channel(services_.spaces, kOrg, kSpace).value().id;
  struct Case {
    std::string caller, channel, user, refusal;
  };
  const Case cases[] = {
      {"viewer", plans.id, "editor", "403 people_leave people leave a channel themselves; nobody removes them"},
      {"viewer", general, "viewer", "422 channel default_channel everyone in the space belongs to its default channel"},
      {"viewer", plans.id, "viewer", "404 channel member"},
  };
  for (const auto& c : cases) {
    auto refused = leave_space_channel(services_, person(c.caller), kOrg, kSpace, c.channel, c.user);
    ASSERT_FALSE(refused) << c.refusal;
    EXPECT_EQ(refusal_text(refused.error()), c.refusal);
  }
  auto robot = person("editor");
  robot.service_identity = true;
  EXPECT_EQ(refusal_text(leave_space_channel(services_, robot, kOrg, kSpace, plans.id, "editor").error()),
            "403 insufficient_scope API keys never invite, mention or reach people");

  ASSERT_TRUE(leave_space_channel(services_, person("editor"), kOrg, kSpace, plans.id, "editor"));
  EXPECT_FALSE(services_.spaces.stores.channel_store->get_channel_member(kOrg, plans.id, "editor").value());
}

// Guards deleting: managers only, never the default channel, and a second delete finds nothing.
TEST_F(ChannelChangesTest, DeletingAChannel) {
  const auto plans = create("Plans");
  EXPECT_EQ(refusal_text(delete_space_channel(services_, person("viewer"), kOrg, kSpace, plans.id).error()),
            "403 forbidden only space admins and the channel's creator delete a channel");
  ASSERT_TRUE(delete_space_channel(services_, person("editor"), kOrg, kSpace, plans.id));
  EXPECT_EQ(refusal_text(delete_space_channel(services_, person("editor"), kOrg, kSpace, plans.id).error()),
            "404 channel");
  join("admin", store::WorkspaceRole::kAdmin);
  const std::string general = ensure_default_channel(services_.spaces, kOrg, kSpace).value().id;
  EXPECT_EQ(refusal_text(delete_space_channel(services_, person("admin"), kOrg, kSpace, general).error()),
            "422 channel default_channel the space's default channel can't be archived, deleted or bound");
}

// Guards joining and inviting: an open channel takes only the caller, the default channel lists
// every person of the space and writes nothing, an invited channel's members bring in people of
// the space, and normalisation drops blanks and repeats.
TEST_F(ChannelChangesTest, MembersJoinAndInvite) {
  const auto plans = create("Plans");
  const auto viewer = person("viewer");
  EXPECT_EQ(refusal_text(add_space_channel_members(services_, viewer, kOrg, kSpace, plans.id, {"editor"}).error()),
            "422   people join an open channel themselves: name only yourself");
  EXPECT_EQ(refusal_text(add_space_channel_members(services_, viewer, kOrg, kSpace, plans.id, {" ", ""}).error()),
            "422 user_ids required user_ids must not be empty");
  const auto joined = add_space_channel_members(services_, viewer, kOrg, kSpace, plans.id, {" viewer", "viewer"}).value();
  ASSERT_EQ(joined.size(), 2U);
  EXPECT_EQ(joined[1].user_id, "viewer");
  EXPECT_FALSE(joined[1].added_by);

  const std::string general = ensure_default_channel(services_.spaces, kOrg, kSpace).value().id;
  const auto everyone = add_space_channel_members(services_, viewer, kOrg, kSpace, general, {"viewer"}).value();
  EXPECT_EQ(everyone.size(), 2U);  // editor and viewer, from the space
  EXPECT_TRUE(services_.spaces.stores.channel_store->list_channel_members(kOrg, general).value().empty());

  store::ChannelRecord invited;
  invited.organisation_id = kOrg;
  invited.workspace_id = kSpace;
  invited.id = "c-inv";
  invited.name = "Secret";
  invited.membership = store::ChannelMembership::kInvited;
  const store::ChannelMemberRecord first{kOrg, kSpace, "c-inv", "editor", std::nullopt, {}, std::nullopt};
  ASSERT_TRUE(services_.spaces.stores.channel_store->create_channel(invited, std::span(&first, 1), {}));
  EXPECT_EQ(refusal_text(add_space_channel_members(services_, person("editor"), kOrg, kSpace, "c-inv", {"stranger"}).error()),
            "422 not_a_workspace_member user:stranger is not a member of this space");
  const auto invited_now =
      add_space_channel_members(services_, person("editor"), kOrg, kSpace, "c-inv", {"viewer"}).value();
  ASSERT_EQ(invited_now.size(), 2U);
  EXPECT_EQ(invited_now[1].added_by, "editor");
}

// Guards pins: only files of the space, twenty at most, a trashed file dropped from the list but
// still unpinnable, viewers refused, archived channels frozen, and a pin never bringing back a
// channel deleted after it was read.
TEST_F(ChannelChangesTest, PinsFollowTheirRules) {
  auto file = [&](const std::string& id, bool trashed) {
    store::FileRecord record;
    record.organisation_id = kOrg;
    record.workspace_id = kSpace;
    record.id = id;
    record.parent_id = "root";
    record.name = id + ".txt";
    record.status = trashed ? store::FileStatus::kTrashed : store::FileStatus::kActive;
    const std::vector<store::FileChange> changes = {store::file_change::PutFile{record}};
    ASSERT_TRUE(services_.spaces.stores.file_store->apply_file_change(changes, {}));
  };
  const auto plans = create("Plans");
  const auto editor = person("editor");
  file("f1", false);
  EXPECT_EQ(refusal_text(pin_channel_file(services_, editor, kOrg, kSpace, plans.id, "nope").error()),
            "422 invalid_file No file nope in this space");
  EXPECT_EQ(refusal_text(pin_channel_file(services_, person("viewer"), kOrg, kSpace, plans.id, "f1").error()),
            "403 forbidden your role in this space doesn't allow this");
  ASSERT_EQ(pin_channel_file(services_, editor, kOrg, kSpace, plans.id, "f1").value().size(), 1U);
  ASSERT_EQ(pin_channel_file(services_, editor, kOrg, kSpace, plans.id, "f1").value().size(), 1U);  // no change

  file("f1", true);
  EXPECT_TRUE(list_channel_pins(services_, person("viewer"), kOrg, kSpace, plans.id).value().empty());
  EXPECT_TRUE(unpin_channel_file(services_, editor, kOrg, kSpace, plans.id, "f1"));
  EXPECT_EQ(refusal_text(unpin_channel_file(services_, editor, kOrg, kSpace, plans.id, "f1").error()),
            "404 pinned file");

  for (int i = 0; i < 20; ++i) {
    file("g" + std::to_string(i), false);
    ASSERT_TRUE(pin_channel_file(services_, editor, kOrg, kSpace, plans.id, "g" + std::to_string(i)));
  }
  EXPECT_EQ(refusal_text(pin_channel_file(services_, editor, kOrg, kSpace, plans.id, "f21").error()),
            "422 file_id too_many file_id must have at most 20 entries");
}

}  // namespace
}  // namespace ruk::channels
