// The default space of an organisation and the spaces new people join, over the memory store.
#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/domain/default_spaces.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {
namespace {

class DefaultSpaces : public ::testing::Test {
 protected:
  DefaultSpaces() {
    services_.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
    services_.clock = std::make_shared<ManualClock>(Instant::from_unix_seconds(1'700'000'000));
    organisation_.id = "o1";
    organisation_.slug = "acme";
    organisation_.name = "Acme";
  }
  void create_organisation() { ASSERT_TRUE(services_.stores.organisation_store->create_organisation(organisation_, {})); }
  store::WorkspaceStore& spaces() { return *services_.stores.workspace_store; }
  store::WorkspaceRecord space(std::string id, std::string name, bool auto_join) {
    store::WorkspaceRecord r;
    r.organisation_id = "o1";
    r.id = std::move(id);
    r.name = std::move(name);
    r.auto_join = auto_join;
    r.revision = 1;
    return r;
  }
  std::vector<std::string> event_subjects() {
    std::vector<std::string> out;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = services_.stores.outbox_store->list_unpublished_outbox(shard, {}, Instant::max(), 1000);
      for (auto& e : page->events) out.push_back(e.subject);
    }
    return out;
  }

  SpaceServices services_;
  store::OrganisationRecord organisation_;
};

TEST_F(DefaultSpaces, CreatedOnceWithTheOwnerAsAdmin) {
  organisation_.default_locale = store::Locale::kDe;
  create_organisation();
  const NewMember owner{"u1", store::WorkspaceRole::kAdmin, store::JoinedVia::kCreated};
  auto id = ensure_default_space(services_, "o1", std::span(&owner, 1));
  ASSERT_TRUE(id) << id.error().message();
  auto record = spaces().get_workspace("o1", *id).value();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "Allgemein");
  EXPECT_TRUE(record->is_default && record->auto_join);
  EXPECT_EQ(record->colour, "green");
  EXPECT_EQ(spaces().get_member("o1", *id, "u1").value()->workspace_role, store::WorkspaceRole::kAdmin);
  EXPECT_EQ(event_subjects(), (std::vector<std::string>{"ruk.events.v1.workspace.created",
                                                        "ruk.events.v1.workspace_member.added"}));
  // A second start finds the same space and adds nobody twice.
  EXPECT_EQ(ensure_default_space(services_, "o1", std::span(&owner, 1)).value(), *id);
  EXPECT_EQ(spaces().list_workspaces("o1").value().size(), 1u);
  EXPECT_EQ(event_subjects().size(), 2u);
}

TEST_F(DefaultSpaces, ATakenNameGetsACounter) {
  create_organisation();
  ASSERT_TRUE(spaces().create_workspace(space("s1", "General", false), {}, {}));
  ASSERT_TRUE(spaces().create_workspace(space("s2", "General (2)", false), {}, {}));
  auto id = ensure_default_space(services_, "o1", {});
  ASSERT_TRUE(id);
  EXPECT_EQ(spaces().get_workspace("o1", *id).value()->name, "General (3)");
}

TEST_F(DefaultSpaces, AMissingOrganisationIsNotFound) {
  auto missing = ensure_default_space(services_, "nowhere", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "organisation not found");
}

TEST_F(DefaultSpaces, NewPeopleJoinLiveAutoJoinSpaces) {
  create_organisation();
  ASSERT_TRUE(ensure_default_space(services_, "o1", {}));
  auto archived = space("s-archived", "Old", true);
  archived.status = store::WorkspaceStatus::kArchived;
  ASSERT_TRUE(spaces().create_workspace(archived, {}, {}));
  ASSERT_TRUE(spaces().create_workspace(space("s-open", "Open", true), {}, {}));
  ASSERT_TRUE(spaces().create_workspace(space("s-closed", "Closed", false), {}, {}));

  const Instant now = services_.clock->now();
  auto member = new_user_record("o1", "m@acme", "M", store::Role::kMember, store::UserIdentity{"i", "m"}, now);
  join_default_spaces(services_, member);
  const auto memberships = spaces().list_user_memberships("o1", member.id).value();
  std::vector<std::string> joined;
  for (const auto& m : memberships) {
    joined.push_back(m.workspace_id);
    EXPECT_EQ(m.workspace_role, store::WorkspaceRole::kEditor);
    EXPECT_EQ(m.joined_via, store::JoinedVia::kAutoJoin);
  }
  EXPECT_EQ(joined.size(), 2u) << "the default space and s-open";

  auto gone = new_user_record("o1", "d@acme", "D", store::Role::kMember, store::UserIdentity{"i", "d"}, now);
  gone.status = store::UserStatus::kDeactivated;
  join_default_spaces(services_, gone);
  EXPECT_TRUE(spaces().list_user_memberships("o1", gone.id).value().empty());
}

}  // namespace
}  // namespace ruk::domain
