// Listing and reading channels: the release gate, who sees which channel (a member, another
// person of the space, a space admin, the creator), the limited view, the default channel's
// membership and count, the order of the list and the view's JSON.
#include <gtest/gtest.h>

#include "ruk/api/http/channels/channel_routes.hpp"
#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/channels/channel_view.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::channels {
namespace {

const std::string kOrg = "o";
const std::string kSpace = "s";

class ChannelViewTest : public ::testing::Test {
 protected:
  ChannelViewTest() {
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
    join("member", store::WorkspaceRole::kEditor);
    join("other", store::WorkspaceRole::kViewer);
    join("admin", store::WorkspaceRole::kAdmin);
    join("creator", store::WorkspaceRole::kEditor);
  }

  void open_gate() {
    auto& spaces = services_.spaces;
    ASSERT_TRUE(spaces.stores.release_gate_store->add_release_gate_mark(
        store::ReleaseGateMark{"r1", spaces.now().minus(std::chrono::hours(1)), 1}));
    spaces.release_gate = std::make_shared<domain::ReleaseGate>(domain::ConversationFeatureSettings{true, true, false, false},
                                                                spaces.stores.release_gate_store, spaces.clock);
  }

  void join(const std::string& user, store::WorkspaceRole role) {
    store::WorkspaceMemberRecord member;
    member.organisation_id = kOrg;
    member.workspace_id = kSpace;
    member.user_id = user;
    member.workspace_role = role;
    ASSERT_TRUE(services_.spaces.stores.workspace_store->put_member(std::span(&member, 1), {}, {}));
  }

  void invited_channel(const std::string& id, const std::string& name, const std::vector<std::string>& members) {
    store::ChannelRecord channel;
    channel.organisation_id = kOrg;
    channel.workspace_id = kSpace;
    channel.id = id;
    channel.name = name;
    channel.purpose = "plans";
    channel.membership = store::ChannelMembership::kInvited;
    channel.created_by = {store::ActorType::kUser, "creator"};
    std::vector<store::ChannelMemberRecord> entries;
    for (const auto& user : members) entries.push_back({kOrg, kSpace, id, user, std::nullopt, {}, std::nullopt});
    ASSERT_EQ(services_.spaces.stores.channel_store->create_channel(channel, entries, {}).value().kind,
              store::CreateChannelOutcome::Kind::kCreated);
  }

  static domain::Caller person(const std::string& id) {
    domain::Caller caller;
    caller.user.id = id;
    caller.user.organisation_id = kOrg;
    caller.user.role = store::Role::kMember;
    return caller;
  }

  std::vector<std::string> listed(const domain::Caller& caller) {
    std::vector<std::string> names;
    const auto views = list_space_channels(services_, caller, kOrg, kSpace).value();
    for (const auto& view : views) names.push_back(view.name);
    return names;
  }

  ChannelServices services_;
};

// Guards the Local organisation's answer: channels off or the gate closed look like no channel.
TEST_F(ChannelViewTest, AClosedGateAnswersChannelNotFound) {
  auto closed = list_space_channels(services_, person("member"), kOrg, kSpace);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), channel_not_found());
  open_gate();
  services_.channels_enabled = false;
  EXPECT_FALSE(list_space_channels(services_, person("member"), kOrg, kSpace));
}

// Guards the default channel: listed first time (and stored), the caller a member by their space
// membership, the count that of the space's people, and a service identity never a member.
TEST_F(ChannelViewTest, TheDefaultChannelIsListedForEveryoneInTheSpace) {
  open_gate();
  const std::string id = default_channel_id(kOrg, kSpace);
  EXPECT_FALSE(get_space_channel(services_, person("member"), kOrg, kSpace, id));  // not stored yet
  const auto views = list_space_channels(services_, person("member"), kOrg, kSpace).value();
  ASSERT_EQ(views.size(), 1U);
  EXPECT_EQ(views[0].id, id);
  EXPECT_EQ(views[0].name, "General");
  EXPECT_TRUE(views[0].is_default);
  EXPECT_TRUE(views[0].member);
  EXPECT_EQ(views[0].member_count, 4U);

  auto robot = person("robot");
  robot.service_identity = true;
  join("robot", store::WorkspaceRole::kViewer);
  EXPECT_FALSE(get_space_channel(services_, robot, kOrg, kSpace, id).value().member);
}

// Guards who sees an invited channel: its member in full, the creator and a space admin in the
// limited view, another person of the space not at all (404, never 403).
TEST_F(ChannelViewTest, AnInvitedChannelShowsToMembersCreatorAndAdmins) {
  open_gate();
  invited_channel("c1", "Plans", {"member"});
  EXPECT_EQ(listed(person("member")), (std::vector<std::string>{"General", "Plans"}));
  EXPECT_EQ(listed(person("other")), std::vector<std::string>{"General"});
  EXPECT_EQ(listed(person("creator")), (std::vector<std::string>{"General", "Plans"}));

  const auto full = get_space_channel(services_, person("member"), kOrg, kSpace, "c1").value();
  EXPECT_TRUE(full.member);
  EXPECT_EQ(full.purpose, "plans");

  const auto limited = get_space_channel(services_, person("admin"), kOrg, kSpace, "c1").value();
  EXPECT_FALSE(limited.member);
  EXPECT_EQ(limited.member_count, 1U);
  EXPECT_EQ(limited.purpose, "");

  auto hidden = get_space_channel(services_, person("other"), kOrg, kSpace, "c1");
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), channel_not_found());
  EXPECT_FALSE(get_space_channel(services_, person("member"), kOrg, "elsewhere", "c1"));
}

// Guards the list's order: names without regard to case.
TEST_F(ChannelViewTest, ChannelsAreListedByNameIgnoringCase) {
  open_gate();
  invited_channel("c2", "banana", {"member"});
  invited_channel("c1", "Apple", {"member"});
  invited_channel("c3", "zed", {"member"});
  EXPECT_EQ(listed(person("member")), (std::vector<std::string>{"Apple", "banana", "General", "zed"}));
}

// Guards the view's JSON: keys in byte order, the space's id twice, absent values left out.
TEST(ChannelJson, KeysInOrderWithTheSpaceIdTwice) {
  ChannelView view;
  view.id = "c1";
  view.workspace_id = "s";
  view.name = "Plans";
  view.created_by = {store::ActorType::kUser, "u1"};
  view.member_count = 2;
  view.created_at = view.updated_at = Instant::from_unix_seconds(0);
  EXPECT_EQ(api::channels::channel_json(view),
            R"({"created_at":"1970-01-01T00:00:00Z","created_by":{"id":"u1","type":"user"},"id":"c1",)"
            R"("is_default":false,"member":false,"member_count":2,"membership":"open","mirrored":false,)"
            R"("name":"Plans","pinned_file_ids":[],"purpose":"","space_id":"s","updated_at":"1970-01-01T00:00:00Z",)"
            R"("updates":false,"workspace_id":"s"})");
}

}  // namespace
}  // namespace ruk::channels
