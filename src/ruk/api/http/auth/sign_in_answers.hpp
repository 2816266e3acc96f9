// How the sign-in endpoints answer: errors by each route's declared statuses (others become 500,
// "unavailable" becomes 503 with Retry-After), `cache-control: no-store` on answers that may
// carry sign-in state, and the cookies a finished or continuing sign-in sets.
// Stateless; safe from any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"

namespace ruk::api::auth {

// The error body with the status kept only when declared; `no_store` adds cache-control first.
[[nodiscard]] Response sign_in_error(const ApiError& error, std::initializer_list<std::uint16_t> declared,
                                     bool no_store = true);

// A JSON answer with `cache-control: no-store`.
[[nodiscard]] Response no_store_json(std::uint16_t status, std::string json_text);

// A browser navigation's answer: a 302 to `location` setting `cookies`, with `cache-control: no-store`.
[[nodiscard]] Response sign_in_redirect(std::string location, std::vector<std::string> cookies = {});

// The Set-Cookie values a browser gets for a new session (Part of device sessions).
[[nodiscard]] std::vector<std::string> set_session_cookie(const identity::IdentityContext& ctx, const Headers& headers,
                                                          const std::string& organisation_id, const std::string& token,
                                                          std::uint32_t lifetime_minutes);

// The 200 answer of a sign-in step: session cookies, the flow cookie as the outcome says, and
// the LoginProgress body.
[[nodiscard]] Response login_outcome_answer(const identity::IdentityContext& ctx, const Headers& headers,
                                            const identity::LoginOutcome& outcome);

// The cookies that sign a browser out of the session the request uses: that session cookie
// cleared and the organisation cookie rewritten without it. Empty for bearer requests.
[[nodiscard]] std::vector<std::string> signout_cookies(const identity::IdentityContext& ctx, const Headers& headers);

// The client's address for the attempt limits, by the trusted-proxy rule (never a forwarded
// header that any caller can set unless the operator trusts its proxies).
[[nodiscard]] std::string client_address(const identity::IdentityContext& ctx, const Request& request);

}  // namespace ruk::api::auth
