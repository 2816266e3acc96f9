// Reading a person, and administrators helping people: resending and revoking invitations, the
// checks before a password reset, and resetting second factors, over both stores.
#include <gtest/gtest.h>

#include <functional>

#include "domain_fixture.hpp"
#include "ruk/core/domain/people_admin.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "scripted_provider.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::UserStatus;

// Passes through to the real store; before a chosen number of updates it changes the stored
// person first, as another writer would.
class MeddlingUsers final : public store::UserStore {
 public:
  explicit MeddlingUsers(std::shared_ptr<store::UserStore> inner) : inner_(std::move(inner)) {}
  int meddle = 0;
  // Accepts the invitation.
  std::function<store::UserRecord(store::UserRecord)> change = [](store::UserRecord u) {
    u.status = store::UserStatus::kActive;
    return u;
  };
  int updates = 0;

  store::StoreResult<void> create_user(const store::UserRecord& r, std::span<const store::OutboxEvent> e) override {
    return inner_->create_user(r, e);
  }
  store::StoreResult<std::optional<store::UserRecord>> get_user(const std::string& o, const std::string& u) override {
    return inner_->get_user(o, u);
  }
  store::StoreResult<std::optional<store::UserRecord>> find_user_by_email(const std::string& o,
                                                                          const std::string& e) override {
    return inner_->find_user_by_email(o, e);
  }
  store::StoreResult<store::Page<store::UserRecord>> list_users_after_email(
      const std::string& o, const store::PageRequest& p, const std::optional<std::string>& s) override {
    return inner_->list_users_after_email(o, p, s);
  }
  store::StoreResult<void> update_user(const store::UserRecord& before, const store::UserRecord& after,
                                       std::span<const store::OutboxEvent> e) override {
    ++updates;
    if (meddle > 0) {
      --meddle;
      auto current = inner_->get_user(before.organisation_id, before.id)->value();
      EXPECT_TRUE(inner_->update_user(current, change(current), {}));
    }
    return inner_->update_user(before, after, e);
  }
  store::StoreResult<std::uint64_t> count_active_owners(const std::string& o) override {
    return inner_->count_active_owners(o);
  }
  store::StoreResult<std::vector<store::UserRef>> find_users_by_identity(const store::UserIdentity& i) override {
    return inner_->find_users_by_identity(i);
  }
  store::StoreResult<void> delete_user(const store::UserRecord& r, std::span<const store::OutboxEvent> e) override {
    return inner_->delete_user(r, e);
  }

 private:
  std::shared_ptr<store::UserStore> inner_;
};

class PeopleAdmin : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    admin_ = make_user("o1", "u-admin", Role::kAdmin);
    member_ = make_user("o1", "u-member", Role::kMember);
    invited_ = make_user("o1", "u-invited", Role::kMember, UserStatus::kInvited);
    invited_owner_ = make_user("o1", "u-invited-owner", Role::kOwner, UserStatus::kInvited);
    provider_->caps = identity::Capabilities{.user_management = true, .members = true};
    services_.identity = provider_;
  }
  std::optional<store::UserRecord> stored(const std::string& id) {
    return services_.stores.user_store->get_user("o1", id).value();
  }
  void add_session(const std::string& user_id, const std::string& hash) {
    store::SessionRecord session;
    session.auth_method = "local";
    session.token_hash = hash;
    session.organisation_id = "o1";
    session.user_id = user_id;
    session.created_at = now();
    session.expires_at = now().plus(std::chrono::hours(1));
    ASSERT_TRUE(services_.stores.session_store->create_session(session));
  }
  bool has_session(const std::string& hash) { return services_.stores.session_store->get_session(hash)->has_value(); }

  std::shared_ptr<identity::testing::ScriptedProvider> provider_ =
      std::make_shared<identity::testing::ScriptedProvider>();
  store::UserRecord owner_, admin_, member_, invited_, invited_owner_;
};

TEST_P(PeopleAdmin, ReadingAPerson) {
  neighbours_->scim["u-member"] = ScimState{};
  auto view = load_user_view(services_, caller_of(member_), "o1", "u-member");
  ASSERT_TRUE(view) << view.error().message();
  EXPECT_TRUE(view->scim_managed);
  EXPECT_EQ(load_user_view(services_, caller_of(member_), "o1", "u-owner")->role, Role::kOwner);
  EXPECT_EQ(load_user_view(services_, caller_of(member_), "o1", "nobody").error(), SpaceError::not_found("user"));
  EXPECT_EQ(load_user_view(services_, caller_of(member_), "o2", "u-member").error(),
            SpaceError::not_found("organisation"));
}

// Guards the order of the resend's refusals (capability, owner rule, accepted invitation, e-mail
// before the provider) and that a resend stores the e-mail with its one write.
TEST_P(PeopleAdmin, ResendingAnInvitation) {
  provider_->caps.members = false;
  EXPECT_EQ(code_of(resend_invitation(services_, caller_of(owner_), "o1", "u-invited").error()), "identity");
  provider_->caps.members = true;
  EXPECT_EQ(resend_invitation(services_, caller_of(admin_), "o1", "u-invited-owner").error().message(),
            "only owners can manage owners");
  EXPECT_EQ(code_of(resend_invitation(services_, caller_of(admin_), "o1", "u-member").error()), "not_invited");
  EXPECT_EQ(code_of(resend_invitation(services_, caller_of(member_), "o1", "u-invited").error()), "forbidden");
  neighbours_->email_available = false;
  EXPECT_EQ(code_of(resend_invitation(services_, caller_of(admin_), "o1", "u-invited").error()), "email_unavailable");
  EXPECT_EQ(provider_->calls("resend_invite"), 0);
  EXPECT_TRUE(event_types().empty());

  neighbours_->email_available = true;
  clock().advance(std::chrono::minutes(5));
  ASSERT_TRUE(resend_invitation(services_, caller_of(owner_), "o1", "u-invited-owner"));
  EXPECT_EQ(provider_->calls("resend_invite"), 1);
  EXPECT_EQ(stored("u-invited-owner")->invite_sent_at, now());
  EXPECT_EQ(stored("u-invited-owner")->updated_at, now());
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.invited", "email.requested"}));
  EXPECT_EQ(neighbours_->emails().back().template_name, "invite-external-idp");
}

// Guards the optimistic retry: a person who accepted between the read and the write is read again
// and answers "not_invited", with nothing stored.
TEST_P(PeopleAdmin, ResendReadsAgainAfterAnotherChange) {
  auto users = std::make_shared<MeddlingUsers>(services_.stores.user_store);
  services_.stores.user_store = users;
  users->meddle = 1;
  EXPECT_EQ(code_of(resend_invitation(services_, caller_of(admin_), "o1", "u-invited").error()), "not_invited");
  EXPECT_EQ(users->updates, 1);
  EXPECT_EQ(stored("u-invited")->status, UserStatus::kActive);
  EXPECT_TRUE(event_types().empty());
}

TEST_P(PeopleAdmin, RevokingAnInvitation) {
  neighbours_->scim["u-invited"] = ScimState{};
  EXPECT_EQ(code_of(revoke_invitation(services_, caller_of(admin_), "o1", "u-invited").error()), "managed_by_scim");
  EXPECT_EQ(provider_->calls("delete_identity_user"), 0);
  neighbours_->scim.clear();
  EXPECT_EQ(revoke_invitation(services_, caller_of(admin_), "o1", "u-invited-owner").error().message(),
            "only owners can manage owners");

  // The provider no longer knowing the person counts as removed there.
  provider_->failures["delete_identity_user"] = identity::IdentityError::of(identity::IdentityError::Kind::kNotFound);
  ASSERT_TRUE(revoke_invitation(services_, caller_of(admin_), "o1", "u-invited"));
  EXPECT_FALSE(stored("u-invited"));
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.invite_revoked"}));
  EXPECT_EQ(code_of(revoke_invitation(services_, caller_of(admin_), "o1", "u-invited").error()), "not_found");

  provider_->failures["delete_identity_user"] = identity::IdentityError::unavailable("down");
  EXPECT_EQ(code_of(revoke_invitation(services_, caller_of(owner_), "o1", "u-invited-owner").error()), "identity");
  EXPECT_TRUE(stored("u-invited-owner"));
}

TEST_P(PeopleAdmin, PasswordResetChecks) {
  EXPECT_EQ(load_password_reset_target(services_, caller_of(admin_), "o1", "u-owner").error().message(),
            "only owners can reset an owner's password");
  make_user("o1", "u-gone", Role::kMember, UserStatus::kDeactivated);
  EXPECT_EQ(code_of(load_password_reset_target(services_, caller_of(owner_), "o1", "u-gone").error()),
            "user_deactivated");
  EXPECT_EQ(code_of(load_password_reset_target(services_, caller_of(owner_), "o1", "nobody").error()), "not_found");
  auto target = load_password_reset_target(services_, caller_of(owner_), "o1", "u-owner");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->organisation.id, "o1");
  EXPECT_EQ(target->user.id, "u-owner");
}

// Guards the refusals in their order (no identity before step-up), and that the event and the end
// of sessions come before the provider's removals, which pass over factors already gone.
TEST_P(PeopleAdmin, ResettingSecondFactors) {
  EXPECT_EQ(code_of(reset_second_factors(services_, caller_of(admin_), "o1", "u-member").error()), "identity");
  provider_->caps.passkeys = true;
  EXPECT_EQ(reset_second_factors(services_, caller_of(admin_), "o1", "u-owner").error().message(),
            "only owners can reset an owner's second factors");
  auto never_signed_in = make_user("o1", "u-new", Role::kMember);
  never_signed_in.identity.reset();
  ASSERT_TRUE(services_.stores.user_store->update_user(stored("u-new").value(), never_signed_in, {}));
  auto unconfirmed = caller_of(admin_);
  unconfirmed.step_up = [] { return Result<void, Refusal>(fail(Refusal{403, "step_up_required", "confirm", {}})); };
  EXPECT_EQ(code_of(reset_second_factors(services_, unconfirmed, "o1", "u-new").error()), "no_identity");
  EXPECT_EQ(code_of(reset_second_factors(services_, unconfirmed, "o1", "u-member").error()), "step_up_required");
  EXPECT_TRUE(event_types().empty());

  add_session("u-member", "h1");
  provider_->people["u-member"].passkeys = {"pk-1", "pk-2"};
  provider_->failures["remove_totp"] = identity::IdentityError::of(identity::IdentityError::Kind::kNotFound);
  ASSERT_TRUE(reset_second_factors(services_, caller_of(admin_), "o1", "u-member"));
  EXPECT_EQ(provider_->calls("remove_passkey"), 2);
  EXPECT_FALSE(has_session("h1"));
  EXPECT_EQ(event_types(), (std::vector<std::string>{"user.second_factors_reset"}));

  // A failing removal is answered, but the sessions stay ended.
  add_session("u-member", "h2");
  provider_->people["u-member"].passkeys = {"pk-3"};  // the provider forgot the removed ones
  provider_->failures["remove_passkey"] = identity::IdentityError::unavailable("down");
  EXPECT_EQ(code_of(reset_second_factors(services_, caller_of(admin_), "o1", "u-member").error()), "identity");
  EXPECT_FALSE(has_session("h2"));
}

RUK_DOMAIN_SUITE(PeopleAdmin);

}  // namespace
}  // namespace ruk::domain::testing
