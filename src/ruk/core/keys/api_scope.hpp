// The scopes an API key may hold (the events area's vocabulary) and what one grants: a write
// scope includes the read scope of its resource; "workflows:run" is a grant of its own.
// Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ruk/core/events/api_scope.hpp"

namespace ruk::keys {

using events::ApiScope;
using events::api_scope_name;
using events::api_scope_resource;
using events::scopes_from_names;

inline constexpr std::size_t kApiScopeCount = 16;

// Exact comparison, no case folding.
[[nodiscard]] inline std::optional<ApiScope> api_scope_from_name(std::string_view name) {
  return events::scope_from_name(name);
}
// Whether holding `held` satisfies a route that requires `required`.
[[nodiscard]] bool scope_grants(ApiScope held, ApiScope required);

}  // namespace ruk::keys
