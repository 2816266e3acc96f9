// Single sign-on through an organisation's own identity provider, brokered by the identity
// provider as an intent: the callback that finds, links or creates the person and hands the
// provider's session to login completion. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/login_flow.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::identity {

// Whether the host of an issuer URL belongs to Microsoft's sign-in service.
[[nodiscard]] bool is_microsoft_issuer(std::string_view issuer_url);

// Whether an identity provider's claim that an address is verified can be trusted.
[[nodiscard]] bool email_trusted(const store::IdpRecord& idp, bool verified);

// Entra only: the address's domain is one of the organisation's allowed domains.
[[nodiscard]] bool entra_domain_allowed(store::IdpKind kind, const std::vector<std::string>& allowed_domains,
                                        std::string_view email);

struct SsoCompleted {
  std::string slug;
  LoginOutcome outcome;
};
using SsoCallbackOutcome = std::variant<SsoCompleted, LoginFailure>;

struct SsoCallbackQuery {
  std::optional<std::string> id;
  std::optional<std::string> token;
  std::optional<std::string> error;
};

struct SsoStarted {
  std::string provider_url;  // where the browser signs in at the organisation's provider
  std::string flow_token;
};

// The start of a sign-on through the identity provider `idp_id` of the organisation of the
// path's slug, returning to `return_to`; every failure is a LoginFailure to redirect to.
[[nodiscard]] std::variant<SsoStarted, LoginFailure> start_sso(const IdentityContext& ctx, std::string_view slug,
                                                               const std::string& idp_id,
                                                               const std::optional<std::string>& return_to);

// Never fails as a whole: every failure is a LoginFailure to redirect to.
[[nodiscard]] SsoCallbackOutcome complete_sso_intent(const IdentityContext& ctx,
                                                     const std::optional<std::string>& flow_token,
                                                     const SsoCallbackQuery& query);

}  // namespace ruk::identity
