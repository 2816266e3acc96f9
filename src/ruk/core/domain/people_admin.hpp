// One person of an organisation as anyone of it reads them, and administrators helping people:
// resending and revoking a pending invitation, the checks before a password-reset e-mail, and
// removing a person's second factors. Only owner-level callers act on owners. Safe from any thread.
#pragma once

#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_invites.hpp"
#include "ruk/core/domain/user_views.hpp"

namespace ruk::domain {

// getUser: the person's view with its SCIM flags, for anyone of the organisation (404
// "organisation not found" for another organisation, 404 "user not found").
[[nodiscard]] SpaceResult<UserView> load_user_view(const SpaceServices& services, const Caller& caller,
                                                   const std::string& organisation_id, const std::string& user_id);

// How often a resend reads the person again after another change got there first.
inline constexpr int kResendAttempts = 5;

// Sends the invitation again: the provider renews it when it manages users, and the person's
// invite_sent_at moves forward with the "user.invited" event and the e-mail in one write. 422
// "unsupported" without the provider's members capability, 503 "email_unavailable" without e-mail,
// 409 "user_changed" when the person kept changing under every attempt.
[[nodiscard]] SpaceResult<void> resend_invitation(const SpaceServices& services, const Caller& caller,
                                                  const std::string& organisation_id, const std::string& user_id);

// Withdraws the invitation: the person is removed at the provider (one it no longer knows counts as
// removed), then their record and space memberships with "user.invite_revoked". 409
// "managed_by_scim" for a person SCIM provisions.
[[nodiscard]] SpaceResult<void> revoke_invitation(const SpaceServices& services, const Caller& caller,
                                                  const std::string& organisation_id, const std::string& user_id);

struct PasswordResetTarget {
  store::OrganisationRecord organisation;
  store::UserRecord user;
};

// The checks of an administrator's password reset before the e-mail is sent: an administrator, the
// person, an owner-level caller for an owner, a person who is not deactivated, the organisation.
// Answers the organisation and the person the reset e-mail is for.
[[nodiscard]] SpaceResult<PasswordResetTarget> load_password_reset_target(const SpaceServices& services,
                                                                          const Caller& caller,
                                                                          const std::string& organisation_id,
                                                                          const std::string& user_id);

// Removes the person's authenticator app and passkeys at the provider after the caller's step-up.
// The event and the end of the person's sessions come first; removals the provider no longer knows
// count as done, so a repeated reset passes over factors already gone.
[[nodiscard]] SpaceResult<void> reset_second_factors(const SpaceServices& services, const Caller& caller,
                                                     const std::string& organisation_id, const std::string& user_id);

}  // namespace ruk::domain
