// The principal extractor of every authenticated handler: API key or app token (already resolved
// by their layers), the identity issuer's signed token, or a native session token from the bearer
// header or the session cookies. Also rebuilds principals for recorded actors.
// Stateless; store reads retry transient failures within 2 s.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

class AppState;

[[nodiscard]] ApiError unauthenticated_error();

// The token of an "Authorization: Bearer ..." header (exactly that scheme, one space).
[[nodiscard]] std::optional<std::string> bearer_token_from_headers(const Headers& headers);
// The native session token: the bearer token (unless signed or an app token), else the cookies.
[[nodiscard]] std::optional<std::string> session_token_from_request(const Headers& headers, bool secure_cookies);

[[nodiscard]] Result<Principal, ApiError> principal_from_request(const Request& request, const AppState& state);

[[nodiscard]] Result<Principal, ApiError> principal_for_user(std::optional<store::SessionRecord> session,
                                                             const AppState& state, const std::string& organisation_id,
                                                             const std::string& user_id);

enum class ActorKind { kUser, kServiceIdentity };
[[nodiscard]] Result<Principal, ApiError> principal_for_actor(const AppState& state, const std::string& organisation_id,
                                                              ActorKind kind, const std::string& actor_id);

}  // namespace ruk::api
