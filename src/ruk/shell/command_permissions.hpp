// Which commands the front end may call: the permission tables of the application's own commands
// and of the dictation plugin, and the capability of the one window, "main", showing local content.
// A command runs only when a grant for its key matches the caller; the tables are fixed at build
// time. Pure functions over constant tables; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::shell {

// A command of the application ("local_request") or of a plugin ("dictation", "start").
struct CommandKey {
  std::optional<std::string> plugin;
  std::string name;
  friend bool operator==(const CommandKey&, const CommandKey&) = default;
};

struct Permission {
  std::string identifier;  // "allow-local-request", "deny-local-request", ...
  std::vector<CommandKey> allow;
  std::vector<CommandKey> deny;
};

// Who calls: pages served from the embedded assets (local) or a remote page, in which window.
struct Caller {
  bool local_content = true;
  std::string window;
};

struct PermissionAnswer {
  bool allowed = false;
  std::vector<int> scopes;  // the scope ids of the matching grants
};

// The ten commands of the application, in the dispatcher's order.
[[nodiscard]] std::span<const std::string_view> application_commands();

// "allow-" and "deny-" for each application command, "_" written "-"; no default set.
[[nodiscard]] std::vector<Permission> application_permissions();

// The dictation plugin's allow and deny permissions and its "default" set (the three allows).
[[nodiscard]] std::vector<Permission> dictation_permissions();
[[nodiscard]] std::vector<std::string> dictation_default_set();

[[nodiscard]] PermissionAnswer check_command(const CommandKey& key, const Caller& caller);

// Whether the opener may hand the URL to the system's browser: any HTTPS URL, and plain HTTP only
// to the loopback host (by name or IPv4 address) on any port.
[[nodiscard]] bool opener_url_allowed(std::string_view url);

}  // namespace ruk::shell
