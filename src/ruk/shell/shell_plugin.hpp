// A plugin of the window's command bridge (dictation, notifications, opening links, deep links):
// commands addressed by the plugin's name and the command's name, after the permission check.
// Implementations are shared with the bridge and safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/shell/command_arguments.hpp"
#include "ruk/shell/page_channel.hpp"

namespace ruk::shell {

using CommandReply = std::function<void(Result<boost::json::value, std::string>)>;

struct PluginCall {
  std::string command;
  boost::json::object args;
  std::map<std::string, Channel, std::less<>> channels;  // the arguments that are channels, by key
  std::vector<int> scopes;                               // the scope ids of the matching grants
  CommandReply reply;                                    // called exactly once when handled
};

class ShellPlugin {
 public:
  virtual ~ShellPlugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // False, with the call dropped unanswered, for a command the plugin does not have.
  virtual bool handle(PluginCall call) = 0;
};

}  // namespace ruk::shell
