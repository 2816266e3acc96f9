// The application's command handler: the ten commands the front end may call by name. Eight run as
// tasks on the bridge's executor and answer later; `local_request_end` and `local_request_cancel`
// only touch the table of requests in flight and answer at once, on the calling thread. A name it
// does not know (compared byte for byte) is left to the caller. Toolkit-free: the window's command
// bridge turns each call into an Invocation. Safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/shell/command_arguments.hpp"

namespace ruk::shell {

class LocalState;
class LocalBridge;
class ResponseSink;
namespace updater {
class UpdateCommands;
}

// A command's arguments: a JSON object, or raw bytes (a body chunk).
using CommandPayload = std::variant<boost::json::object, std::string>;

struct Invocation {
  std::string command;
  CommandPayload payload;
  std::vector<std::pair<std::string, std::string>> headers;  // the invocation's own headers
  std::shared_ptr<ResponseSink> response_channel;           // the answer channel of local_request
  // Called exactly once, with the command's JSON answer or its error text.
  std::function<void(Result<boost::json::value, std::string>)> reply;
};

// Tasks never hold the shell's state itself, only a borrowed pointer: the state finishes them
// before it goes.
class AppCommands {
 public:
  // Without update commands, `update_check` and `update_install` answer that this build has none.
  explicit AppCommands(std::shared_ptr<LocalState> local, std::shared_ptr<updater::UpdateCommands> updates = nullptr);

  // False, with the invocation dropped unanswered, for a name that is not one of the ten.
  bool dispatch(Invocation invocation);

 private:
  std::shared_ptr<LocalState> local_;
  std::shared_ptr<LocalBridge> bridge_;
  std::shared_ptr<updater::UpdateCommands> updates_;
};

}  // namespace ruk::shell
