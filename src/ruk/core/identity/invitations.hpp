// Joining an organisation by invitation (or confirming the owner's address after sign-up), then
// choosing a first credential: a password that signs the person in at once, or a passkey.
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/login_flow.hpp"

namespace ruk::identity {

struct InviteAcceptance {
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  bool verify = false;  // the owner's address check rather than an invitation
};

// The accepted person, the ways open to them, and the flow token of the next step.
struct AcceptedInvite {
  store::OrganisationRecord organisation;
  store::UserRecord user;
  bool password = false;
  bool magic_link = false;
  bool passkey = false;
  std::string flow_token;
};

[[nodiscard]] Result<AcceptedInvite, AuthError> accept_invite(const IdentityContext& ctx, std::string_view client,
                                                              const InviteAcceptance& acceptance);

// The flow an accepted invitation left, with its organisation and person; Refusal::kLoginExpired
// when there is none.
struct AcceptedFlow {
  LoginFlow flow;
  store::OrganisationRecord organisation;
  store::UserRecord user;
};

[[nodiscard]] Result<AcceptedFlow, AuthError> load_accepted_invite_flow(const IdentityContext& ctx,
                                                                        const std::optional<std::string>& flow_token);

// Sets the first password, then signs in with it.
[[nodiscard]] Result<LoginOutcome, AuthError> set_invite_password(const IdentityContext& ctx,
                                                                  const std::optional<std::string>& flow_token,
                                                                  const std::string& password);

struct InvitePasskeyStart {
  std::string passkey_id;
  boost::json::value public_key;  // the WebAuthn creation options
};

[[nodiscard]] Result<InvitePasskeyStart, AuthError> start_invite_passkey(const IdentityContext& ctx,
                                                                         const std::optional<std::string>& flow_token);

// Registers the passkey the browser made for a flow already loaded (its name checked by the caller).
[[nodiscard]] Result<void, AuthError> finish_invite_passkey(const IdentityContext& ctx, const AcceptedFlow& accepted,
                                                            const std::string& passkey_id,
                                                            const std::string& credential_json,
                                                            const std::string& name);

}  // namespace ruk::identity
