// Presence and its cached lists, the live stream of a space, and the skills a space offers.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/presence.hpp"
#include "ruk/core/domain/skills.hpp"
#include "ruk/core/domain/space_events.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::ClientPresence;
using store::Role;
using store::WorkspaceRole;
using Steady = std::chrono::steady_clock;

TEST(PresenceListCache, FreshnessGenerationsAndEviction) {
  PresenceListCache cache;
  const Steady::time_point t0{};
  cache.store("o1", "s1", {"u1"}, {{"u1", MemberPresenceState::kActive}}, t0, cache.generation());
  EXPECT_TRUE(cache.cached("o1", "s1", t0 + std::chrono::milliseconds(14'900)));
  EXPECT_FALSE(cache.cached("o1", "s1", t0 + std::chrono::seconds(15)));
  EXPECT_TRUE(cache.cached("o1", "s1", t0 - std::chrono::seconds(1)));  // a stored time after now

  // A list computed while someone's presence changed is not stored.
  const auto read = cache.generation();
  cache.invalidate("o1", "nobody");
  cache.store("o1", "s2", {"u1"}, {}, t0, read);
  EXPECT_FALSE(cache.cached("o1", "s2", t0));

  // Invalidation removes the organisation's lists that cover the person, and only those.
  cache.store("o1", "s2", {"u2"}, {}, t0, cache.generation());
  cache.store("o2", "s3", {"u1"}, {}, t0, cache.generation());
  cache.invalidate("o1", "u1");
  EXPECT_FALSE(cache.cached("o1", "s1", t0));
  EXPECT_TRUE(cache.cached("o1", "s2", t0));
  EXPECT_TRUE(cache.cached("o2", "s3", t0));

  // Full of fresh lists: the oldest goes; stale lists all go first.
  PresenceListCache full;
  for (std::size_t i = 0; i < PresenceListCache::kCapacity; ++i) {
    full.store("o", "s" + std::to_string(i), {}, {}, t0 + std::chrono::milliseconds(i), full.generation());
  }
  full.store("o", "new", {}, {}, t0 + std::chrono::seconds(1), full.generation());
  EXPECT_FALSE(full.cached("o", "s0", t0));
  EXPECT_TRUE(full.cached("o", "s1", t0));
  full.store("o", "later", {}, {}, t0 + std::chrono::seconds(20), full.generation());
  EXPECT_TRUE(full.cached("o", "later", t0 + std::chrono::seconds(20)));
  EXPECT_FALSE(full.cached("o", "s1", t0 + std::chrono::milliseconds(1)));
  EXPECT_FALSE(full.cached("o", "new", t0 + std::chrono::seconds(1)));
}

class Presence : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    member_ = make_user("o1", "u-member", Role::kMember);
    space_ = make_space("o1", "s1");
    add_member(space_, "u-member", WorkspaceRole::kViewer);
    services_.live = std::make_shared<events::LiveEventBus>();
    services_.presence_lists = std::make_shared<PresenceListCache>();
    hints_ = services_.live->subscribe_subject("o1", "s1");
  }
  std::size_t presence_hints() {
    std::size_t n = 0;
    while (auto hint = hints_->try_recv()) n += hint->kind == events::LiveHintKind::presence;
    return n;
  }
  SpaceResult<void> beat(const std::string& client, ClientPresence state) {
    return record_presence_heartbeat(services_, "o1", "u-member", client, state);
  }
  store::UserRecord owner_;
  store::UserRecord member_;
  store::WorkspaceRecord space_;
  events::LiveHintReceiver hints_;
};

TEST_P(Presence, OnlyAppearingAndGoingAwayAreAnnounced) {
  ASSERT_TRUE(beat("tab-1", ClientPresence::kActive));
  EXPECT_EQ(presence_hints(), 1u);
  ASSERT_TRUE(beat("tab-2", ClientPresence::kAway));  // the most present state stays active
  EXPECT_EQ(presence_hints(), 0u);
  ASSERT_TRUE(beat("tab-1", ClientPresence::kOffline));
  EXPECT_EQ(presence_hints(), 0u);  // away is still present
  ASSERT_TRUE(beat("tab-2", ClientPresence::kOffline));
  EXPECT_EQ(presence_hints(), 1u);

  // A person who hides their presence records nothing; their entries are cleared.
  ASSERT_TRUE(beat("tab-1", ClientPresence::kActive));
  ASSERT_TRUE(services_.stores.presence_store->set_presence_hidden("o1", "u-member", true));
  presence_hints();
  ASSERT_TRUE(beat("tab-1", ClientPresence::kActive));
  EXPECT_EQ(presence_hints(), 1u);
  EXPECT_TRUE(services_.stores.presence_store->list_user_presence("o1", "u-member")->empty());
  ASSERT_TRUE(beat("tab-1", ClientPresence::kActive));
  EXPECT_EQ(presence_hints(), 0u);

  services_.live.reset();
  ASSERT_TRUE(services_.stores.presence_store->set_presence_hidden("o1", "u-member", false));
  ASSERT_TRUE(beat("tab-1", ClientPresence::kActive));
  EXPECT_TRUE(clear_user_presence(services_, "o1", "u-member"));
  EXPECT_TRUE(services_.stores.presence_store->list_user_presence("o1", "u-member")->empty());
}

// Guards the stream's end for a caller who lost access: "revoked" right after the next "members"
// hint, or at the next periodic check without any hint, and nothing after it.
TEST_P(Presence, TheStreamEndsWithRevokedWhenAccessIsLost) {
  auto stream = open_space_event_stream(services_, caller_of(member_), "o1", "s1");
  ASSERT_TRUE(stream) << stream.error().message();
  services_.live->publish_subject("o1", "s1", events::LiveHintKind::members);
  EXPECT_EQ(stream->next()->kind, events::LiveHintKind::members);
  ASSERT_TRUE(services_.stores.workspace_store->remove_member("o1", "s1", "u-member", {}));
  services_.live->publish_subject("o1", "s1", events::LiveHintKind::entries);
  EXPECT_EQ(stream->next()->kind, events::LiveHintKind::entries);  // no check for other kinds
  services_.live->publish_subject("o1", "s1", events::LiveHintKind::members);
  EXPECT_EQ(stream->next()->kind, events::LiveHintKind::revoked);
  EXPECT_FALSE(stream->next());

  add_member(space_, "u-member", WorkspaceRole::kViewer);
  SpaceEventStream ticking(services_, caller_of(member_), "o1", "s1", services_.live->subscribe_subject("o1", "s1"),
                           std::chrono::milliseconds(1));
  ASSERT_TRUE(services_.stores.workspace_store->remove_member("o1", "s1", "u-member", {}));
  EXPECT_EQ(ticking.next()->kind, events::LiveHintKind::revoked);

  services_.live.reset();
  add_member(space_, "u-member", WorkspaceRole::kViewer);
  EXPECT_EQ(code_of(open_space_event_stream(services_, caller_of(member_), "o1", "s1").error()), "live_unavailable");
}

TEST_P(Presence, SkillsOfferedToAnAgent) {
  add_member(space_, "u-owner", WorkspaceRole::kAdmin);
  SkillEntry review{"review", "Review", "", "skills/review/SKILL.md", {}, {}, {}, {}, {}, {"checklist.md"}};
  SkillEntry other_agent = review;
  other_agent.id = "for-bob";
  other_agent.agents = {"bob"};
  SkillEntry needs_app = review;
  needs_app.id = "needs-app";
  needs_app.needs_apps = {"crm"};
  SkillEntry shadowed = review;
  shadowed.path = "later/SKILL.md";
  neighbours_->packages = {
      {{"o", "first", "1"}, {review, other_agent, needs_app}, {}},
      {{"o", "second", "1"}, {shadowed}, {"crm"}},
  };
  auto offered = skills_for_agent(services_, caller_of(owner_), "o1", "s1", "ruk");
  ASSERT_TRUE(offered) << offered.error().message();
  ASSERT_EQ(offered->size(), 2u);
  EXPECT_EQ((*offered)[0].skill.path, "skills/review/SKILL.md");  // the first declaration wins
  EXPECT_EQ((*offered)[1].skill.id, "needs-app");

  neighbours_->package_files["skills/review/SKILL.md"] = "# Review";
  neighbours_->package_files["skills/review/checklist.md"] = "\xff\xfe";
  EXPECT_EQ(read_skill_file(services_, (*offered)[0], std::nullopt)->text, "# Review");
  EXPECT_EQ(code_of(read_skill_file(services_, (*offered)[0], std::string("checklist.md")).error()), "not_text");
  EXPECT_EQ(read_skill_file(services_, (*offered)[0], std::string("Checklist.md")).error().message(),
            "Checklist.md isn't one of the skill's files");
  auto outsider = make_user("o1", "u-outsider", Role::kMember);
  EXPECT_EQ(code_of(skills_for_agent(services_, caller_of(outsider), "o1", "s1", "ruk").error()), "not_found");
}

RUK_DOMAIN_SUITE(Presence);

}  // namespace
}  // namespace ruk::domain::testing
