#include "ruk/core/events/api_scope.hpp"

#include <array>

namespace ruk::events {
namespace {

constexpr std::array<std::string_view, 16> kNames = {
    "workspaces:read",  "files:read",      "files:write",     "conversations:read", "conversations:write",
    "code_runs:read",   "code_runs:write", "share_links:read", "share_links:write", "channels:read",
    "channels:write",   "workflows:read",  "workflows:write", "workflows:run",      "records:read",
    "records:write",
};

}  // namespace

std::string_view api_scope_name(ApiScope scope) { return kNames[static_cast<std::size_t>(scope)]; }

std::string_view api_scope_resource(ApiScope scope) {
  const std::string_view name = api_scope_name(scope);
  return name.substr(0, name.find(':'));
}

std::optional<ApiScope> scope_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<ApiScope>(i);
  }
  return std::nullopt;
}

std::vector<ApiScope> scopes_from_names(std::span<const std::string> names) {
  std::vector<ApiScope> scopes;
  for (const std::string& name : names) {
    if (auto scope = scope_from_name(name)) scopes.push_back(*scope);
  }
  return scopes;
}

}  // namespace ruk::events
