// What an app token may reach: the routes under a space open to app tokens, the access they
// need, and the check of the request's path against the token's claims (organisation, space,
// own instance, owning conversation, declared collections). Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/keys/app_token.hpp"

namespace ruk::keys {

inline constexpr std::string_view kSpaceRoutePrefix = "/v1/organisations/{organisation_id}/spaces/{space_id}";

enum class AppTokenRouteKind { space, instance, conversation, collection };

struct AppTokenRoute {
  bool needs_write = false;
  AppTokenRouteKind kind = AppTokenRouteKind::space;
  friend bool operator==(const AppTokenRoute&, const AppTokenRoute&) = default;
};

// The route of a method and template for app tokens, or none when app tokens can't use it.
[[nodiscard]] std::optional<AppTokenRoute> app_token_route(std::string_view method,
                                                           std::string_view route_template);

// The path segment standing where the template has "{name}"; none when absent or empty.
[[nodiscard]] std::optional<std::string_view> route_path_param(std::string_view route_template,
                                                               std::string_view path, std::string_view name);

// A refusal of the route checks: what the token may not do, or a resource of the path it cannot
// see (told apart so that the caller learns nothing about other organisations and spaces).
struct AppTokenRefusal {
  enum class Kind { kInsufficientScope, kNotFound };
  Kind kind = Kind::kInsufficientScope;
  std::string message;
  friend bool operator==(const AppTokenRefusal&, const AppTokenRefusal&) = default;
};

// The route checks that need only the request and the claims, in their fixed order: route open
// to app tokens, write access, organisation, space, and the resource check.
[[nodiscard]] Result<AppTokenRoute, AppTokenRefusal> check_app_token_route(std::string_view method,
                                                                           std::string_view route_template,
                                                                           std::string_view path,
                                                                           const AppTokenClaims& claims);

// Only instance routes are open to a shared app's identity.
[[nodiscard]] std::optional<AppTokenRefusal> check_shared_app_route(const AppTokenRoute& route);

}  // namespace ruk::keys
