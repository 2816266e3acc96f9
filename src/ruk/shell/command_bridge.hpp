// The page's way into native code: one message per command call, carrying the per-start invoke
// key, the command (an application command, or a plugin's) and its arguments; channel arguments
// are written {"ruk_channel": N}. A message runs a command only with the right key, from local
// content (the embedded assets' origin) in the window "main", and when the permission tables grant
// the command; every application command then goes through the application's command handler.
// Each call is answered exactly once. Safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/shell/app_commands.hpp"
#include "ruk/shell/shell_plugin.hpp"

namespace ruk::shell {

// What the web view knows of a message's sender, which the page cannot forge.
struct MessageOrigin {
  std::string page_uri;  // the URI of the page the message came from
  std::string window;    // the label of its window
};

// Whether the page is one of the embedded assets (served under the app's own origin).
[[nodiscard]] bool is_local_content(std::string_view page_uri);

class CommandBridge {
 public:
  CommandBridge(std::string invoke_key, std::shared_ptr<AppCommands> commands,
                std::vector<std::shared_ptr<ShellPlugin>> plugins, std::shared_ptr<PageChannel> page);

  void handle(std::string_view message, const MessageOrigin& origin, CommandReply reply);

 private:
  std::string invoke_key_;
  std::shared_ptr<AppCommands> commands_;
  std::vector<std::shared_ptr<ShellPlugin>> plugins_;
  std::shared_ptr<PageChannel> page_;
};

}  // namespace ruk::shell
