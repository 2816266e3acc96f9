// The presence list of a space and the guard of the presence endpoints, over both stores.
#include <gtest/gtest.h>

#include <cstdio>

#include "domain_fixture.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/space_presence.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::ClientPresence;
using store::Role;
using store::WorkspaceRole;
using State = MemberPresenceState;

class SpacePresence : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    space_ = make_space("o1", "s1");
    for (const char* id : {"u-a", "u-b", "u-c", "u-d"}) {
      make_user("o1", id, Role::kMember);
      add_member(space_, id, WorkspaceRole::kEditor);
    }
    services_.presence_lists = std::make_shared<PresenceListCache>();
  }
  void beat(const std::string& user, const std::string& client, ClientPresence state,
            const std::string& organisation = "o1") {
    ASSERT_TRUE(record_presence_heartbeat(services_, organisation, user, client, state));
  }
  void do_not_disturb(const std::string& user, Instant until) {
    store::UserProfileRecord profile;
    profile.organisation_id = "o1";
    profile.user_id = user;
    profile.do_not_disturb_until = until;
    profile.updated_at = now();
    ASSERT_TRUE(services_.stores.people_store->put_user_profile(profile, {}));
  }
  std::vector<MemberPresence> list() {
    auto items = space_presence_list(services_, "o1", "s1");
    EXPECT_TRUE(items) << items.error().message();
    return items.value_or(std::vector<MemberPresence>{});
  }
  store::WorkspaceRecord space_;
};

// Guards the rules of the list: the most present client wins, do not disturb beats hiding and
// offline but ends at its instant exactly, hidden and offline members and service identities are
// left out, presence of another organisation does not count.
TEST_P(SpacePresence, WhoIsListedAndAs) {
  beat("u-a", "tab-1", ClientPresence::kAway);
  beat("u-a", "tab-2", ClientPresence::kActive);
  beat("u-b", "tab-1", ClientPresence::kAway);
  do_not_disturb("u-c", now().plus(std::chrono::seconds(1)));
  ASSERT_TRUE(services_.stores.presence_store->set_presence_hidden("o1", "u-c", true));
  beat("u-d", "tab-1", ClientPresence::kActive, "o2");
  store::WorkspaceMemberRecord robot;
  robot.organisation_id = "o1";
  robot.workspace_id = "s1";
  robot.user_id = "u-0-robot";
  robot.member_type = store::MemberType::kServiceIdentity;
  robot.joined_at = robot.updated_at = now();
  ASSERT_TRUE(services_.stores.workspace_store->put_member(std::span(&robot, 1), {}, {}));
  beat("u-0-robot", "tab-1", ClientPresence::kActive);

  EXPECT_EQ(list(), (std::vector<MemberPresence>{{"u-a", State::kActive}, {"u-b", State::kAway},
                                                  {"u-c", State::kDoNotDisturb}}));

  // The active tab closes: the cached list covering u-a is dropped.
  beat("u-a", "tab-2", ClientPresence::kOffline);
  EXPECT_EQ(list().front(), (MemberPresence{"u-a", State::kAway}));

  // Do not disturb ends at its instant exactly; a cached list shows it until it is recomputed.
  clock().advance(std::chrono::seconds(1));
  EXPECT_EQ(list().back(), (MemberPresence{"u-c", State::kDoNotDisturb}));
  services_.presence_lists = std::make_shared<PresenceListCache>();
  EXPECT_EQ(list(), (std::vector<MemberPresence>{{"u-a", State::kAway}, {"u-b", State::kAway}}));
}

// Guards the paging of the member listing: more than one page of members is listed whole, in
// ascending user id order.
TEST_P(SpacePresence, ManyMembersAreListedWhole) {
  std::vector<MemberPresence> expected{{"u-a", State::kActive}};
  beat("u-a", "tab", ClientPresence::kActive);
  for (int i = 0; i < 230; ++i) {
    char id_text[16];
    std::snprintf(id_text, sizeof id_text, "u-x%03d", i);
    const std::string id = id_text;
    add_member(space_, id, WorkspaceRole::kViewer);
    beat(id, "tab", ClientPresence::kAway);
    expected.push_back({id, State::kAway});
  }
  EXPECT_EQ(list(), expected);
}

TEST_P(SpacePresence, TheFeatureGuard) {
  EXPECT_EQ(require_people_features(services_, false).error(), SpaceError::not_found("conversation people"));
  ASSERT_TRUE(services_.stores.release_gate_store->add_release_gate_mark(
      {"r1", now().minus(kReleaseSettlingTime), 1}));
  services_.release_gate = std::make_shared<ReleaseGate>(ConversationFeatureSettings{.people = true},
                                                         services_.stores.release_gate_store, services_.clock);
  EXPECT_TRUE(require_people_features(services_, false));
  EXPECT_EQ(code_of(require_people_features(services_, true).error()), "insufficient_scope");
}

RUK_DOMAIN_SUITE(SpacePresence);

}  // namespace
}  // namespace ruk::domain::testing
