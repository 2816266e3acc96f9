#include "ruk/shell/command_permissions.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>

namespace ruk::shell {

namespace {

constexpr std::array<std::string_view, 10> kApplicationCommands = {
    "update_check",       "local_request",      "update_install",      "local_request_end",
    "local_request_body", "local_settings_get", "local_settings_set",  "local_provider_test",
    "local_request_cancel", "local_provider_key_set"};

constexpr std::array<std::string_view, 3> kDictationCommands = {"availability", "start", "stop"};

constexpr int kOpenerUrlScope = 1;

// What the window "main" is granted beyond the application's and dictation's commands: read-only
// queries of the shell's built-in groups, the dock badge and overlay, the launch deep link,
// message boxes, notifications and opening URLs (scope 1). Nothing of the updater plugin.
struct ShellGrant {
  std::string_view plugin;
  std::string_view name;  // "*": every command of the plugin's default set
  std::optional<int> scope;
};
constexpr ShellGrant kShellGrants[] = {
    {"app", "*", {}},           {"event", "*", {}},        {"image", "*", {}},
    {"menu", "*", {}},          {"path", "*", {}},         {"resources", "*", {}},
    {"tray", "*", {}},          {"webview", "*", {}},      {"window", "*", {}},
    {"window", "set_badge_count", {}}, {"window", "set_overlay_icon", {}},
    {"deep-link", "get_current", {}},
    {"dialog", "message", {}},  {"dialog", "ask", {}},     {"dialog", "confirm", {}},
    {"notification", "*", {}},
    {"opener", "open_url", kOpenerUrlScope},
};

// Commands of the built-in groups that change a window, outside their default sets.
constexpr std::string_view kWindowChanges[] = {"close", "destroy", "set_title", "set_size", "set_position",
                                               "maximize", "minimize", "set_fullscreen", "hide", "show"};

std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name += c == '_' ? '-' : c;
  return name;
}

bool window_matches(std::string_view pattern, std::string_view label) { return pattern == "*" || pattern == label; }

std::optional<std::vector<int>> granted(const CommandKey& key) {
  if (!key.plugin) {
    const bool known = std::find(kApplicationCommands.begin(), kApplicationCommands.end(), key.name) !=
                       kApplicationCommands.end();
    return known ? std::optional(std::vector<int>{}) : std::nullopt;
  }
  if (*key.plugin == "dictation") {
    const bool known =
        std::find(kDictationCommands.begin(), kDictationCommands.end(), key.name) != kDictationCommands.end();
    return known ? std::optional(std::vector<int>{}) : std::nullopt;
  }
  std::optional<std::vector<int>> scopes;
  for (const auto& grant : kShellGrants) {
    if (grant.plugin != *key.plugin) continue;
    const bool default_set = grant.name == "*" &&
                             std::find(std::begin(kWindowChanges), std::end(kWindowChanges), key.name) ==
                                 std::end(kWindowChanges) &&
                             (key.plugin != "deep-link");
    if (!default_set && grant.name != key.name) continue;
    if (!scopes) scopes.emplace();
    if (grant.scope) scopes->push_back(*grant.scope);
  }
  return scopes;
}

}  // namespace

std::span<const std::string_view> application_commands() { return kApplicationCommands; }

std::vector<Permission> application_permissions() {
  std::vector<Permission> out;
  for (auto command : kApplicationCommands) {
    const CommandKey key{std::nullopt, std::string(command)};
    out.push_back({permission_name("allow-", command), {key}, {}});
    out.push_back({permission_name("deny-", command), {}, {key}});
  }
  return out;
}

std::vector<Permission> dictation_permissions() {
  std::vector<Permission> out;
  for (auto command : kDictationCommands) {
    const CommandKey key{std::string("dictation"), std::string(command)};
    out.push_back({permission_name("allow-", command), {key}, {}});
    out.push_back({permission_name("deny-", command), {}, {key}});
  }
  return out;
}

std::vector<std::string> dictation_default_set() {
  std::vector<std::string> out;
  for (auto command : kDictationCommands) out.push_back(permission_name("allow-", command));
  return out;
}

PermissionAnswer check_command(const CommandKey& key, const Caller& caller) {
  // Every grant of this capability is for local content in the window "main"; none is denied.
  if (!caller.local_content || !window_matches("main", caller.window)) return {};
  auto scopes = granted(key);
  if (!scopes) return {};
  return {true, std::move(*scopes)};
}

bool opener_url_allowed(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  if (parsed->scheme() == "https") return parsed->has_authority() && !parsed->encoded_host().empty();
  if (parsed->scheme() != "http") return false;
  return parsed->encoded_host() == "localhost" || parsed->encoded_host() == "127.0.0.1";
}

}  // namespace ruk::shell
