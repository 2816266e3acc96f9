// API scopes: what an API key may do, each route's requirement, and the check of a key's scopes
// against it. The requirement table is fixed data; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/core/events/api_scope.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

// The sixteen scopes, in their fixed order (the vocabulary the events and keys areas share).
using ApiScope = events::ApiScope;

inline constexpr std::string_view kApiScopeDescription =
    "What an API key may do. `write` includes `read` of the same family; `workflows:run` is its\nown grant.";

[[nodiscard]] std::string_view scope_name(ApiScope scope);
// The name up to the first ":" (the whole name when it has none).
[[nodiscard]] std::string_view scope_family(ApiScope scope);
[[nodiscard]] std::string_view scope_area(ApiScope scope);
[[nodiscard]] std::optional<ApiScope> parse_api_scope(std::string_view name);
// Stored scope names in order, skipping names that are none of the sixteen.
[[nodiscard]] std::vector<ApiScope> key_scopes(std::span<const std::string> names);

struct RouteScope {
  enum class Kind { kScope, kPublic, kAnyKey, kScim, kAppSecretToken, kNoApiKeys };
  Kind kind = Kind::kNoApiKeys;
  ApiScope scope = ApiScope::workspaces_read;  // for kScope
  friend bool operator==(const RouteScope&, const RouteScope&) = default;
};

// The requirement of the entry whose method and template equal these exactly.
[[nodiscard]] std::optional<RouteScope> route_scope(std::string_view method, std::optional<std::string_view> route_template);

// Checks a key that is not a SCIM token against a route's requirement (none: not in the table).
[[nodiscard]] Result<void, ApiError> check_route_scope(std::optional<RouteScope> requirement,
                                                       std::span<const ApiScope> key_scopes);

}  // namespace ruk::api
