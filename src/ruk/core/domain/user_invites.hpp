// Adding a person to an organisation by invitation: the invited user (created at the identity
// provider first when it manages users), the invitation e-mail, the default spaces they join, and
// the guard of the endpoints that resend and revoke an invitation. Safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

inline constexpr std::size_t kUserDisplayNameMax = 100;
inline constexpr std::chrono::seconds kInvitationLifetime{259'200};

// The request body of createUser.
struct CreateUser {
  std::string email;
  std::string display_name;
  store::Role role = store::Role::kMember;
  std::optional<std::string> locale = {};
};

// For createUser, after the endpoint's administrator and step-up checks. The person, their events
// and the invitation e-mail are stored in one write; an identity already created at the provider
// is removed again when a later step fails. 409 "email_taken" for an address the organisation
// already has (also when it was taken meanwhile).
[[nodiscard]] SpaceResult<UserView> create_invited_user(const SpaceServices& services, const Caller& caller,
                                                        const std::string& organisation_id, const CreateUser& request);

// The invitation e-mail: "invite" with the provider's code (valid 72 hours), else
// "invite-external-idp" pointing to the organisation's sign-in page.
[[nodiscard]] SpaceResult<store::OutboxEvent> build_invite_email(const SpaceServices& services, const Caller& caller,
                                                                 const store::OrganisationRecord& organisation,
                                                                 const store::UserRecord& user,
                                                                 const std::optional<std::string>& invitation_code);

struct InvitedUser {
  store::OrganisationRecord organisation;
  store::UserRecord user;
};

// An administrator of the organisation, an invited person (409 "not_invited" otherwise), and an
// owner-level caller for an invited owner.
[[nodiscard]] SpaceResult<InvitedUser> require_invited_user(const SpaceServices& services, const Caller& caller,
                                                            const std::string& organisation_id,
                                                            const std::string& user_id);

}  // namespace ruk::domain
