// The command bridge's local requests: the front end's HTTP calls carried into the in-process
// server and their answers streamed back over a response sink. `request` registers the call under a
// fresh 32-bit id and serves it on the bridge's own executor; `body`, `end` and `cancel` feed or
// abandon it. The serving task refuses the sign-in and public paths, puts the owner's credentials
// and the web view's origin on the request, calls the router once and sends a head, body chunks of
// at most 1,048,576 bytes as they are produced, and an end or an error; once cancelled it sends
// nothing more. Toolkit-free: the window and the `ruk request` command adapt it.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <functional>

#include "ruk/base/result.hpp"

namespace ruk::api {
struct Response;
}

namespace ruk::shell {

class BridgeServer;
class LocalState;

// The server a request goes to, waiting for it to start; an error when it could not.
using ServerSource = std::function<Result<std::shared_ptr<BridgeServer>, std::string>()>;

inline constexpr std::size_t kMaxChunk = 1'048'576;

// Where a request's answer goes: JSON messages (head, end, error) and raw body chunks, in order.
// A failed send ends the request's answer.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  [[nodiscard]] virtual Result<void, std::string> send_message(std::string json) = 0;
  [[nodiscard]] virtual Result<void, std::string> send_chunk(std::string bytes) = 0;
};

struct LocalRequest {
  std::string method;
  std::string path;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  bool body = false;  // chunks follow through body(), then end()
};

// Borrows the shell's state, which outlives the bridge and every task it starts (the state's
// executor finishes them before the state goes).
class LocalBridge {
 public:
  // Serves the state's Local organisation, started once.
  explicit LocalBridge(LocalState& local);
  LocalBridge(LocalState& local, ServerSource server) : local_(&local), server_(std::move(server)) {}

  // Waits for the organisation; answers the request's id, or why nothing was registered: the path
  // quoted followed by " is not an API path", the organisation's start failure, or the HTTP
  // layer's description of an invalid method, target or header.
  [[nodiscard]] Result<std::uint32_t, std::string> request(LocalRequest request, std::shared_ptr<ResponseSink> sink);
  // One chunk of a request's body; the id comes as the decimal text of the "ruk-request" header.
  // Waits while the request has two chunks it has not read yet.
  [[nodiscard]] Result<void, std::string> body(std::optional<std::string_view> request_id, std::string chunk);
  // The front end has sent the whole body. Unknown ids are no error.
  void end(std::uint32_t id);
  // Abandons the request: nothing more is sent for it. Unknown ids are no error.
  void cancel(std::uint32_t id);

 private:
  LocalState* local_;
  ServerSource server_;
};

// The request id of a "ruk-request" header value: a 32-bit unsigned decimal, one "+" allowed.
[[nodiscard]] std::optional<std::uint32_t> parse_request_id(std::string_view text);
// The head message: {"event":"head","headers":[[name,value],...],"status":N}, header values that
// are not visible ASCII (or tab) left out with their names, values of one name together.
[[nodiscard]] std::string head_message(const api::Response& response);
// Whether the path is answered by the bridge itself as a route not found.
[[nodiscard]] bool is_private_path(std::string_view method, std::string_view path);

}  // namespace ruk::shell
