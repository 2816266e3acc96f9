// Organisation users: their records and views, invitations, and changes of name, role and status,
// over both stores.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/user_changes.hpp"
#include "ruk/core/domain/user_invites.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "scripted_provider.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::UserStatus;

TEST(UserRecords, LocaleTags) {
  struct Case {
    std::optional<std::string> tag;
    std::string code;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, "en"},
                                         {"", "en"},
                                         {"EN_us", "en"},
                                         {" de ", "de"},
                                         {"pt-BR", "en"},
                                         {"fr-CA", "fr"},
                                         {"HU-hu", "hu"},
                                         {"el", "el"}}) {
    EXPECT_EQ(store::to_text(normalize_locale(c.tag)), c.code) << c.tag.value_or("(none)");
  }
  EXPECT_EQ(parse_locale(" IT "), store::Locale::kIt);
  EXPECT_EQ(parse_locale("it-IT"), std::nullopt);
}

class People : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    admin_ = make_user("o1", "u-admin", Role::kAdmin);
    member_ = make_user("o1", "u-member", Role::kMember);
  }
  SpaceResult<UserView> change(const store::UserRecord& by, const std::string& who, UserChange c) {
    return change_user_as_admin(services_, caller_of(by), "o1", who, c);
  }
  store::UserRecord stored(const std::string& id) { return services_.stores.user_store->get_user("o1", id)->value(); }
  store::UserRecord owner_;
  store::UserRecord admin_;
  store::UserRecord member_;
};

// Guards the owner-only rules, the refused status and the last active owner.
TEST_P(People, RolesAndStatusesFollowTheOwnerRules) {
  EXPECT_EQ(change(admin_, "u-owner", {.role = Role::kMember}).error().message(),
            "only owners can change an owner's role or grant ownership");
  EXPECT_EQ(change(admin_, "u-member", {.role = Role::kOwner}).error().message(),
            "only owners can change an owner's role or grant ownership");
  EXPECT_EQ(change(admin_, "u-owner", {.status = UserStatus::kDeactivated}).error().message(),
            "only owners can change an owner's status");
  const auto refused = change(owner_, "u-member", {.status = UserStatus::kInvited}).error();
  EXPECT_EQ(refused.as<InvalidInput>()->reason, "status_not_settable");
  EXPECT_EQ(code_of(change(owner_, "u-owner", {.role = Role::kAdmin}).error()), "last_owner");
  EXPECT_EQ(code_of(change(owner_, "u-owner", {.status = UserStatus::kDeactivated}).error()), "last_owner");
  EXPECT_TRUE(event_types().empty());

  EXPECT_EQ(change(admin_, "u-admin", {.role = Role::kMember})->role, Role::kMember);
  ASSERT_TRUE(change(owner_, "u-member", {.role = Role::kOwner}));
  EXPECT_EQ(change(owner_, "u-owner", {.role = Role::kAdmin})->role, Role::kAdmin);  // another owner remains
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.updated", "user.updated", "user.updated"}));
}

TEST_P(People, NothingToChangeWritesNothing) {
  auto view = change(owner_, "u-member", {.role = Role::kMember, .status = UserStatus::kActive});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->updated_at, member_.updated_at);
  EXPECT_TRUE(event_types().empty());
  // The same name still counts as a change (and needs no step-up).
  auto unconfirmed = caller_of(admin_);
  unconfirmed.step_up = {};
  ASSERT_TRUE(change_user_as_admin(services_, unconfirmed, "o1", "u-member", {.display_name = "User u-member"}));
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.updated"}));
}

// Guards step-up on sensitive changes only, and that a deactivation ends the person's sessions
// right after the write.
TEST_P(People, DeactivationNeedsAStepUpAndEndsSessions) {
  store::SessionRecord session;
  session.auth_method = "local";
  session.token_hash = "h1";
  session.organisation_id = "o1";
  session.user_id = "u-member";
  session.created_at = now();
  session.expires_at = now().plus(std::chrono::hours(1));
  ASSERT_TRUE(services_.stores.session_store->create_session(session));

  auto unconfirmed = caller_of(admin_);
  unconfirmed.step_up = [] { return Result<void, Refusal>(fail(Refusal{403, "step_up_required", "confirm", {}})); };
  EXPECT_EQ(code_of(change_user_as_admin(services_, unconfirmed, "o1", "u-member",
                                         {.status = UserStatus::kDeactivated})
                        .error()),
            "step_up_required");
  EXPECT_EQ(code_of(change_user_as_admin(services_, unconfirmed, "o1", "u-member", {.role = Role::kAdmin}).error()),
            "step_up_required");
  ASSERT_TRUE(services_.stores.session_store->get_session("h1").value());

  ASSERT_TRUE(change(admin_, "u-member", {.status = UserStatus::kDeactivated}));
  EXPECT_FALSE(services_.stores.session_store->get_session("h1").value());
  EXPECT_EQ(stored("u-member").status, UserStatus::kDeactivated);
  // Reactivating needs no step-up.
  ASSERT_TRUE(change_user_as_admin(services_, unconfirmed, "o1", "u-member", {.status = UserStatus::kActive}));
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.deactivated", "user.reactivated"}));
}

// Guards that no session outlives a deactivation: deactivating again writes nothing and asks for
// no step-up, but still ends a session the person holds.
TEST_P(People, DeactivatingAgainStillEndsSessions) {
  make_user("o1", "u-gone", Role::kMember, UserStatus::kDeactivated);
  store::SessionRecord session;
  session.auth_method = "local";
  session.token_hash = "h2";
  session.organisation_id = "o1";
  session.user_id = "u-gone";
  session.created_at = now();
  session.expires_at = now().plus(std::chrono::hours(1));
  ASSERT_TRUE(services_.stores.session_store->create_session(session));
  auto unconfirmed = caller_of(admin_);
  unconfirmed.step_up = [] { return Result<void, Refusal>(fail(Refusal{403, "step_up_required", "confirm", {}})); };
  const auto before = stored("u-gone");
  ASSERT_TRUE(change_user_as_admin(services_, unconfirmed, "o1", "u-gone", {.status = UserStatus::kDeactivated}));
  EXPECT_FALSE(services_.stores.session_store->get_session("h2").value());
  EXPECT_EQ(stored("u-gone"), before);
  EXPECT_TRUE(event_types().empty());
}

TEST_P(People, ScimKeepsNamesAndStatusesButNotRoles) {
  neighbours_->scim["u-member"] = ScimState{};
  EXPECT_EQ(code_of(change(owner_, "u-member", {.display_name = "New"}).error()), "managed_by_scim");
  EXPECT_EQ(code_of(change(owner_, "u-member", {.status = UserStatus::kDeactivated}).error()), "managed_by_scim");
  auto view = change(owner_, "u-member", {.role = Role::kAdmin});
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->scim_managed);
  neighbours_->scim["u-member"].erasure_pending = true;
  EXPECT_EQ(code_of(change(owner_, "u-member", {.role = Role::kMember}).error()), "erasure_pending");
}

// With an identity provider that manages users, a failure after the rename at the provider names
// the identity back, and nothing is written.
TEST_P(People, AFailureUndoesTheProvidersSide) {
  auto provider = std::make_shared<identity::testing::ScriptedProvider>();
  provider->caps.user_management = true;
  services_.identity = provider;
  ASSERT_TRUE(change(owner_, "u-member", {.display_name = "Renamed", .status = UserStatus::kDeactivated}));
  EXPECT_EQ(provider->calls("rename_user"), 1);
  EXPECT_EQ(provider->calls("deactivate_identity_user"), 1);

  provider->failures["deactivate_identity_user"] = identity::IdentityError::unavailable("down");
  auto failed = change(owner_, "u-admin", {.display_name = "Renamed", .status = UserStatus::kDeactivated});
  EXPECT_EQ(code_of(failed.error()), "identity");
  EXPECT_EQ(provider->calls("rename_user"), 3);  // renamed, then named back
  EXPECT_EQ(stored("u-admin").display_name, "User u-admin");
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.deactivated"}));
}

TEST_P(People, InvitesWithTheOwnerRuleAndUniqueAddresses) {
  EXPECT_EQ(create_invited_user(services_, caller_of(admin_), "o1", {"o@example.org", "O", Role::kOwner})
                .error()
                .message(),
            "only owners can add owners");
  auto invited = create_invited_user(services_, caller_of(admin_), "o1",
                                     {" New@Example.org ", "  New Person ", Role::kMember, "fr-CA"});
  ASSERT_TRUE(invited) << invited.error().message();
  EXPECT_EQ(invited->status, UserStatus::kInvited);
  EXPECT_EQ(invited->email, "New@Example.org");
  EXPECT_EQ(invited->display_name, "New Person");
  EXPECT_EQ(invited->locale, store::Locale::kFr);
  EXPECT_EQ(stored(invited->id).identity, std::nullopt);
  const auto emails = neighbours_->emails();
  ASSERT_EQ(emails.size(), 1u);
  EXPECT_EQ(emails[0].template_name, "invite-external-idp");
  EXPECT_EQ(emails[0].vars.at("sign_in_url"), "https://ruk.example/login/slug-o1");
  EXPECT_TRUE(emails[0].dates.empty());
  // The person then joins the organisation's default space, created for them here.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.created", "user.invited", "email.requested",
                                                     "workspace.created", "workspace_member.added"}));

  EXPECT_EQ(code_of(create_invited_user(services_, caller_of(admin_), "o1", {"new@EXAMPLE.org ", "N", Role::kMember})
                        .error()),
            "email_taken");
  EXPECT_EQ(create_invited_user(services_, caller_of(admin_), "o1", {"x@example.org", std::string(101, 'n'),
                                                                      Role::kMember})
                .error()
                .as<InvalidInput>()
                ->reason,
            "too_long");
  neighbours_->email_available = false;
  EXPECT_EQ(code_of(create_invited_user(services_, caller_of(admin_), "o1", {"y@example.org", "Y", Role::kMember})
                        .error()),
            "email_unavailable");
  EXPECT_EQ(code_of(require_invited_user(services_, caller_of(owner_), "o1", "u-member").error()), "not_invited");
  EXPECT_TRUE(require_invited_user(services_, caller_of(owner_), "o1", invited->id));
}

// An identity created at the provider is removed again when the write fails.
TEST_P(People, AFailedInvitationRemovesTheProvidersIdentity) {
  auto provider = std::make_shared<identity::testing::ScriptedProvider>();
  provider->caps.user_management = true;
  services_.identity = provider;
  auto org = services_.stores.organisation_store->get_organisation("o1")->value();
  org.issuer_org_id = "issuer-o1";
  ASSERT_TRUE(services_.stores.organisation_store->update_organisation(org, {}));

  ASSERT_TRUE(create_invited_user(services_, caller_of(admin_), "o1", {"p@example.org", "P", Role::kMember}));
  EXPECT_EQ(provider->calls("delete_identity_user"), 0);
  // The mail service refuses after the identity was made.
  neighbours_->email_available = true;
  struct NoMail final : RecordingNeighbours {
    SpaceResult<store::OutboxEvent> request_email(const std::optional<std::string>&, const std::string&,
                                                  const EmailRequest&) override {
      return fail(SpaceError::internal("sealing failed"));
    }
  };
  services_.neighbours = std::make_shared<NoMail>();
  EXPECT_EQ(code_of(create_invited_user(services_, caller_of(admin_), "o1", {"q@example.org", "Q", Role::kMember})
                        .error()),
            "internal");
  EXPECT_EQ(provider->calls("delete_identity_user"), 1);
  EXPECT_FALSE(services_.stores.user_store->find_user_by_email("o1", "q@example.org").value());
}

RUK_DOMAIN_SUITE(People);

}  // namespace
}  // namespace ruk::domain::testing
