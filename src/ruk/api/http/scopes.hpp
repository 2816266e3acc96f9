// API scopes: what an API key may do, by name. Which routes a key may call is the keys area's
// route rule table. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ruk/core/events/api_scope.hpp"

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

}  // namespace ruk::api
