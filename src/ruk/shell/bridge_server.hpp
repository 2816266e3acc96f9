// What the bridge serves a request with: the owner's current credentials, the web view's origin and
// the API itself. The running Local organisation is the one server; tests bring their own.
// Implementations are shared by every serving task and safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::local {
class LocalOrganisation;
}

namespace ruk::shell {

class BridgeServer {
 public:
  virtual ~BridgeServer() = default;
  // The owner's `Authorization` value at `now` (renewed when due), or the answer to give instead.
  [[nodiscard]] virtual Result<std::string, api::ApiError> authorization(Instant now) = 0;
  [[nodiscard]] virtual std::string web_view_origin() const = 0;
  // One request in, its response out; failures are already error responses.
  [[nodiscard]] virtual api::Response handle(api::Request request) = 0;
};

[[nodiscard]] std::shared_ptr<BridgeServer> organisation_server(std::shared_ptr<local::LocalOrganisation> organisation);

}  // namespace ruk::shell
