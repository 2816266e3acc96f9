// Signing in with an e-mailed link: the request (the same answer whether or not the address
// belongs to someone; the e-mail goes out after the answer) and the code's check in the browser
// that asked for it. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_attempt.hpp"

namespace ruk::identity {

struct MagicLinkRequested {
  std::string flow_token;
  bool for_app = false;  // the desktop app asked: it gets the token itself, not in a cookie
};

[[nodiscard]] Result<MagicLinkRequested, AuthError> request_magic_link(
    const std::shared_ptr<const IdentityContext>& ctx, std::string_view client, const SignInAttempt& attempt);

// The link's code, checked in the browser whose flow token asked for it.
[[nodiscard]] Result<LoginOutcome, AuthError> verify_magic_link(const IdentityContext& ctx, std::string_view client,
                                                                const std::optional<std::string>& flow_token,
                                                                std::string_view organisation_slug,
                                                                const std::string& code);

}  // namespace ruk::identity
