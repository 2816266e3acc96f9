// The sixteen scopes an API key may carry; their names are also their
// external form in key records, requests and responses. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::events {

enum class ApiScope : std::uint8_t {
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

// "workspaces:read", "files:read", ...
std::string_view api_scope_name(ApiScope scope);

// The resource a scope is about: its name up to the first colon ("files" for "files:read").
std::string_view api_scope_resource(ApiScope scope);

// The scope with exactly this name (case-sensitive), if any.
std::optional<ApiScope> scope_from_name(std::string_view name);

// The scopes of the known names, in order; unknown names are skipped and duplicates kept.
std::vector<ApiScope> scopes_from_names(std::span<const std::string> names);

}  // namespace ruk::events
