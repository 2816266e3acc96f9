// Which routes API keys may call and with which scope: one constant table keyed by method and
// route template as registered with the router. Routes absent from it are refused to keys.
// Immutable; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruk/core/keys/api_scope.hpp"

namespace ruk::keys {

struct ApiKeyRouteRule {
  enum class Kind { scope, public_route, refused, any_key, scim, app_secret };
  Kind kind = Kind::refused;
  ApiScope scope = ApiScope::workspaces_read;  // meaningful for Kind::scope only

  friend constexpr bool operator==(const ApiKeyRouteRule& a, const ApiKeyRouteRule& b) {
    return a.kind == b.kind && (a.kind != Kind::scope || a.scope == b.scope);
  }
};

struct ApiKeyRouteRow {
  std::string_view method;
  std::string_view route_template;
  ApiKeyRouteRule rule;
};

// Every row of the table, in table order.
[[nodiscard]] std::span<const ApiKeyRouteRow> api_key_route_rows();

// The rule of the row with exactly this method and template; none when no row has them.
[[nodiscard]] std::optional<ApiKeyRouteRule> api_key_route_rule(std::string_view method,
                                                                std::string_view route_template);

// Why a key may not call a route; `required_scope` is set for a missing scope.
struct KeyRouteRefusal {
  std::string message;
  std::optional<std::string> required_scope;
  friend bool operator==(const KeyRouteRefusal&, const KeyRouteRefusal&) = default;
};

// The check for a route whose rule is `rule` (none: not in the table); answers nothing when the
// key may call it.
[[nodiscard]] std::optional<KeyRouteRefusal> check_key_scope(const std::optional<ApiKeyRouteRule>& rule,
                                                             std::span<const ApiScope> scopes);

// As check_key_scope, after telling SCIM tokens apart: they reach SCIM routes only.
[[nodiscard]] std::optional<KeyRouteRefusal> check_key_route_rule(
    const std::optional<ApiKeyRouteRule>& rule, bool is_scim_token, std::span<const ApiScope> scopes);

}  // namespace ruk::keys
