// The scopes an API key may hold, by their fixed names and numbers. A write scope includes the
// read scope of its resource; "workflows:run" is a grant of its own. Pure; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::keys {

enum class ApiScope {
  workspaces_read,
  files_read,
  files_write,
  conversations_read,
  conversations_write,
  code_runs_read,
  code_runs_write,
  share_links_read,
  share_links_write,
  channels_read,
  channels_write,
  workflows_read,
  workflows_write,
  workflows_run,
  records_read,
  records_write,
};

inline constexpr std::size_t kApiScopeCount = 16;

[[nodiscard]] std::string_view api_scope_name(ApiScope scope);
// The resource of a scope: its name up to the first colon.
[[nodiscard]] std::string_view api_scope_resource(ApiScope scope);
// Exact comparison, no case folding.
[[nodiscard]] std::optional<ApiScope> api_scope_from_name(std::string_view name);
// Stored names to scopes in order, skipping names that are not scopes.
[[nodiscard]] std::vector<ApiScope> scopes_from_names(std::span<const std::string> names);
// Whether holding `held` satisfies a route that requires `required`.
[[nodiscard]] bool scope_grants(ApiScope held, ApiScope required);

}  // namespace ruk::keys
