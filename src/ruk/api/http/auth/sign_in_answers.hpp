// How the sign-in endpoints answer: errors by each route's declared statuses (others become 500,
// a transient one becomes 503 with Retry-After), `cache-control: no-store` on answers that may
// carry sign-in state, and the cookies a finished or continuing sign-in sets.
// Stateless; safe from any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"

namespace ruk::api::auth {

// The error body with the status kept only when declared; `no_store` adds cache-control first.
[[nodiscard]] Response sign_in_error(const ApiError& error, const std::vector<std::uint16_t>& declared,
                                     bool no_store = true);

// As above, through the matched route's declared statuses.
[[nodiscard]] Response sign_in_error(const Request& request, const ApiError& error, bool no_store = true);

// The answer to a failure of the sign-in work: its API error (api_error_of) through the matched
// route's declared statuses.
[[nodiscard]] Response sign_in_refusal(const Request& request, const identity::AuthError& error, bool no_store = true);

// A JSON answer with `cache-control: no-store`.
[[nodiscard]] Response no_store_json(std::uint16_t status, std::string json_text);

// A browser navigation's answer: a 302 to `location` setting `cookies`, with `cache-control: no-store`.
[[nodiscard]] Response sign_in_redirect(std::string location, std::vector<std::string> cookies = {});

// The Set-Cookie values a browser gets for a new session. Sessions of the device's cookies that
// the new one replaces (the organisation's older one, those beyond the ten kept) are ended.
[[nodiscard]] std::vector<std::string> set_session_cookie(const identity::IdentityContext& ctx, const Headers& headers,
                                                          const std::string& organisation_id, const std::string& token,
                                                          std::uint32_t lifetime_minutes);

// The Set-Cookie values a sign-in step's outcome asks for: the session's, then the flow cookie's.
[[nodiscard]] std::vector<std::string> login_outcome_cookies(const identity::IdentityContext& ctx,
                                                             const Headers& headers,
                                                             const identity::LoginOutcome& outcome);

// The 200 answer of a sign-in step: session cookies, the flow cookie as the outcome says, and
// the LoginProgress body.
[[nodiscard]] Response login_outcome_answer(const identity::IdentityContext& ctx, const Headers& headers,
                                            const identity::LoginOutcome& outcome);

// A sign-in step that ends in login completion: its outcome, or its refusal.
[[nodiscard]] Response sign_in_step_answer(const identity::IdentityContext& ctx, const Request& request,
                                           const Result<identity::LoginOutcome, identity::AuthError>& result);

// The cookies that sign a browser out of the session the request uses: that session cookie
// cleared and the organisation cookie rewritten without it. Empty for bearer requests.
[[nodiscard]] std::vector<std::string> signout_cookies(const identity::IdentityContext& ctx, const Headers& headers);

// The client's address for the attempt limits, by the trusted-proxy rule (never a forwarded
// header that any caller can set unless the operator trusts its proxies).
[[nodiscard]] std::string client_address(const identity::IdentityContext& ctx, const Request& request);

}  // namespace ruk::api::auth
