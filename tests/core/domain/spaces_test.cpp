// Creating, viewing and archiving spaces over both stores.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/spaces.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::WorkspaceRole;

class UnreadableGate final : public store::ReleaseGateStore {
 public:
  store::StoreResult<void> put_release_gate_instance(const store::ReleaseGateInstance&, store::Ttl) override {
    return fail(store::StoreError::transient("busy"));
  }
  store::StoreResult<std::vector<store::ReleaseGateInstance>> list_release_gate_instances() override {
    return fail(store::StoreError::transient("busy"));
  }
  store::StoreResult<void> remove_release_gate_instance(store::ReleaseGateService, const std::string&) override {
    return fail(store::StoreError::transient("busy"));
  }
  store::StoreResult<void> add_release_gate_mark(const store::ReleaseGateMark&) override {
    return fail(store::StoreError::transient("busy"));
  }
  store::StoreResult<std::vector<store::ReleaseGateMark>> list_release_gate_marks() override {
    return fail(store::StoreError::transient("busy"));
  }
};

class Spaces : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
  }
  SpaceResult<WorkspaceView> create(NewSpace request) {
    return create_space(services_, caller_of(owner_), "o1", request, true);
  }
  store::UserRecord owner_;
};

// Guards the input rules of a new space and that a refused input writes nothing.
TEST(SpaceInput, NamesDescriptionsAndColours) {
  struct Case {
    std::string colour;
    std::string expected;  // the stored colour, or the refusal's reason
  };
  for (const auto& c : std::vector<Case>{{"#ABCDEF", "#abcdef"},
                                         {" sea-blue-2 ", "sea-blue-2"},
                                         {"Red", "invalid_colour"},
                                         {"#abcde", "invalid_colour"},
                                         {std::string(33, 'a'), "invalid_colour"},
                                         {std::string(32, 'a'), std::string(32, 'a')},
                                         {"", "invalid_colour"}}) {
    auto colour = validate_space_colour(c.colour);
    EXPECT_EQ(colour ? *colour : colour.error().as<InvalidInput>()->reason, c.expected) << c.colour;
  }
  EXPECT_EQ(validate_text_field("name", "  " + std::string(80, 'x') + " ", kSpaceNameMax).value(), std::string(80, 'x'));
  const auto too_long = validate_text_field("name", std::string(81, 'x'), kSpaceNameMax).error();
  EXPECT_EQ(too_long.message(), "name must be at most 80 characters");
  EXPECT_EQ(too_long.as<InvalidInput>()->details, (std::vector<ErrorDetail>{{"max", std::int64_t{80}}}));
  EXPECT_EQ(validate_text_field("name", "a\tb", kSpaceNameMax).error().as<InvalidInput>()->reason, "control_characters");
  EXPECT_EQ(validate_text_field("name", "   ", kSpaceNameMax).error().message(), "name must not be empty");
  EXPECT_EQ(validate_space_description("a\tb\nc").value(), "a\tb\nc");
  EXPECT_EQ(validate_space_description("a\x07").error().as<InvalidInput>()->reason, "control_characters");
  std::string greek;
  for (int i = 0; i < 500; ++i) greek += "\xce\xb1";
  EXPECT_TRUE(validate_space_description(greek));
  EXPECT_EQ(validate_space_description(greek + "\xce\xb1").error().as<InvalidInput>()->reason, "too_long");
  EXPECT_EQ(check_brand_color(" #1A7F4B ").value(), "#1a7f4b");
  EXPECT_EQ(check_brand_color("  ").value(), std::nullopt);
  for (const auto* bad : {"#1a7f4", "#1a7f4bb", "1a7f4b", "#1g7f4b"}) {
    EXPECT_EQ(check_brand_color(bad).error().message(), "brand_color must look like #1a7f4b") << bad;
  }
}

TEST_P(Spaces, CreatesWithItsCreatorAndEventsInOneWrite) {
  auto made = create(NewSpace{"  Projects  ", std::nullopt, std::nullopt, true, true});
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->name, "Projects");
  EXPECT_EQ(made->colour, "green");
  EXPECT_EQ(made->member_count, 1u);
  EXPECT_EQ(made->my_role, WorkspaceRole::kAdmin);
  EXPECT_TRUE(made->content_access);
  EXPECT_EQ(made->revision, 1u);
  EXPECT_EQ(made->time_zone, "Europe/Berlin");
  const auto member = services_.stores.workspace_store->get_member("o1", made->id, "u-owner").value();
  ASSERT_TRUE(member);
  EXPECT_EQ(member->joined_via, store::JoinedVia::kCreated);
  EXPECT_EQ(event_types(), (std::vector<std::string>{"workspace.created", "workspace_member.added"}));

  auto bare = create(NewSpace{"Bare", std::string("notes"), std::string("#ABCDEF"), false, false});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->member_count, 0u);
  EXPECT_EQ(bare->my_role, std::nullopt);
  EXPECT_EQ(bare->colour, "#abcdef");
}

// Guards name uniqueness by the lower-cased NFC form, decided inside the store's write.
TEST_P(Spaces, NamesCollideByTheirNameKey) {
  ASSERT_TRUE(create(NewSpace{"Caf\xc3\xa9"}));
  EXPECT_EQ(code_of(create(NewSpace{"CAFE\xcc\x81"}).error()), "name_taken");
  ASSERT_TRUE(create(NewSpace{"Projects"}));
  EXPECT_EQ(create(NewSpace{"projects"}).error().message(), "a space with this name already exists");
}

// Guards the limit counting every stored space, archived and deleted ones included, and refusing
// before anything is written.
TEST_P(Spaces, RefusesThe501stSpace) {
  for (std::size_t i = 0; i < kSpacesPerOrganisation - 2; ++i) make_space("o1", "s" + std::to_string(i));
  auto archived = make_space("o1", "archived");
  archived.status = store::WorkspaceStatus::kArchived;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(archived, std::nullopt, {}));
  ASSERT_TRUE(create(NewSpace{"Last"}));
  auto refused = create(NewSpace{"One too many"});
  EXPECT_EQ(code_of(refused.error()), "workspace_limit_reached");
  EXPECT_EQ(refused.error().message(), "an organisation can have at most 500 spaces");
  EXPECT_EQ(services_.stores.workspace_store->list_workspaces("o1")->size(), kSpacesPerOrganisation);
}

TEST_P(Spaces, ImportsOnlyIntoTheCallersOwnOrganisation) {
  auto admin = owner_;
  admin.platform_admin = true;
  admin.organisation_id = "o2";
  auto refused = create_space_for_import(services_, caller_of(admin), "o1", NewSpace{"Imported"});
  EXPECT_EQ(refused.error().message(), "only the organisation's own members import into it");
  auto made = create_space_for_import(services_, caller_of(owner_), "o1", NewSpace{"Imported"});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->member_count, 1u);
}

// Guards the fault mend: a release gate that can't be read after the write still answers the space.
TEST_P(Spaces, AnUnreadableReleaseGateStillAnswersTheSpace) {
  services_.settings.channels_enabled = true;
  services_.release_gate = std::make_shared<ReleaseGate>(ConversationFeatureSettings{false, true, false, false},
                                                         std::make_shared<UnreadableGate>(), services_.clock);
  EXPECT_TRUE(create(NewSpace{"Gated"}));
}

TEST_P(Spaces, ViewShowsRecentSelfJoinsZonesAndShareOrigin) {
  auto space = make_space("o1", "s1");
  make_user("o1", "u-a", Role::kAdmin);
  make_user("o1", "u-b", Role::kAdmin);
  add_member(space, "u-a", WorkspaceRole::kViewer, store::JoinedVia::kSelfJoin);
  clock().advance(std::chrono::hours(1));
  add_member(space, "u-b", WorkspaceRole::kAdmin, store::JoinedVia::kSelfJoin);
  add_member(space, "u-gone", WorkspaceRole::kViewer, store::JoinedVia::kSelfJoin);
  add_member(space, "u-added", WorkspaceRole::kViewer, store::JoinedVia::kAdded);

  clock().advance(std::chrono::hours(24 * 29));
  auto view = get_space(services_, caller_of(owner_), "o1", "s1");
  ASSERT_TRUE(view) << view.error().message();
  ASSERT_EQ(view->recent_admin_joins.size(), 3u);
  EXPECT_EQ(view->recent_admin_joins[2].user_id, "u-a");
  EXPECT_EQ(view->recent_admin_joins[2].display_name, "User u-a");
  EXPECT_EQ(view->recent_admin_joins[0].display_name, "User u-b");  // equal times keep the listing order
  EXPECT_EQ(view->recent_admin_joins[1].display_name, "");          // the person's record is gone
  clock().advance(std::chrono::minutes(23 * 60 + 30));
  EXPECT_EQ(get_space(services_, caller_of(owner_), "o1", "s1")->recent_admin_joins.size(), 2u);

  EXPECT_EQ(effective_time_zone(std::string(" Asia/Tokyo ")), "Asia/Tokyo");
  EXPECT_EQ(effective_time_zone(std::string("Mars/Olympus")), "Europe/Berlin");
  EXPECT_EQ(effective_time_zone(std::string("GMT+05:00")), "Europe/Berlin");
  EXPECT_EQ(effective_time_zone(std::string("../../etc/passwd")), "Europe/Berlin");

  make_space("o1", "share");
  neighbours_->share_spaces.push_back({"share", "gone-parent", "Kept name", "a", "App", "l", "si"});
  auto share = get_space(services_, caller_of(owner_), "o1", "share");
  ASSERT_TRUE(share && share->share);
  EXPECT_EQ(share->share->parent_workspace_name, "Kept name");
  EXPECT_FALSE(view->share);
}

TEST_P(Spaces, ArchivesAndUnarchivesWithOneEventPerRealChange) {
  make_space("o1", "s1");
  auto archived = archive_space(services_, caller_of(owner_), "o1", "s1", true);
  ASSERT_TRUE(archived) << archived.error().message();
  EXPECT_EQ(archived->status, store::WorkspaceStatus::kArchived);
  EXPECT_EQ(read_space("o1", "s1").archived_at, now());
  auto again = archive_space(services_, caller_of(owner_), "o1", "s1", true);
  EXPECT_EQ(again->revision, 2u);  // no second write, but the channels are unbound again
  auto active = archive_space(services_, caller_of(owner_), "o1", "s1", false);
  EXPECT_EQ(active->revision, 3u);
  EXPECT_EQ(read_space("o1", "s1").archived_at, std::nullopt);
  EXPECT_EQ(archive_space(services_, caller_of(owner_), "o1", "s1", false)->revision, 3u);
  EXPECT_EQ(event_types(), (std::vector<std::string>{"workspace.archived", "workspace.unarchived"}));
  EXPECT_EQ(neighbours_->calls(),
            (std::vector<std::string>{"grants ruk.events.v1.workspace.archived", "unbind s1 workspace_archived",
                                      "unbind s1 workspace_archived", "grants ruk.events.v1.workspace.unarchived"}));
}

TEST_P(Spaces, ArchivingIsForOrganisationAdminsAndNeverTheDefaultSpace) {
  auto space = make_space("o1", "s1");
  auto member = make_user("o1", "u-member", Role::kMember);
  add_member(space, "u-member", WorkspaceRole::kAdmin);
  EXPECT_EQ(code_of(archive_space(services_, caller_of(member), "o1", "s1", true).error()), "forbidden");
  auto general = make_space("o1", "general");
  general.is_default = true;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(general, std::nullopt, {}));
  EXPECT_EQ(code_of(archive_space(services_, caller_of(owner_), "o1", "general", true).error()), "default_workspace");
  EXPECT_EQ(read_space("o1", "general").revision, 1u);
  EXPECT_TRUE(archive_space(services_, caller_of(owner_), "o1", "general", false));
}

// An unbinding that fails after the archive is answered; the space stays archived.
TEST_P(Spaces, AFailedUnbindingAfterTheArchiveIsAnswered) {
  make_space("o1", "s1");
  neighbours_->fail_unbind = SpaceError::refused(503, "unavailable", "try again");
  EXPECT_EQ(code_of(archive_space(services_, caller_of(owner_), "o1", "s1", true).error()), "unavailable");
  EXPECT_EQ(read_space("o1", "s1").status, store::WorkspaceStatus::kArchived);
}

RUK_DOMAIN_SUITE(Spaces);

}  // namespace
}  // namespace ruk::domain::testing
