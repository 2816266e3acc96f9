// The seam between the agent and the model provider: one request out, the provider's answer or a
// model error back. The running organisation keeps its current client in a slot that the agent's
// jobs hold; implementations are shared by every running turn and safe from any thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "ruk/base/result.hpp"

namespace ruk::agent {

struct ModelError {
  enum class Kind : std::uint8_t { kAuthentication, kUnavailable, kRejected };
  Kind kind = Kind::kUnavailable;
  std::string message;

  // No key, or the provider refused it.
  [[nodiscard]] static ModelError authentication() {
    return {Kind::kAuthentication, "model provider authentication failed"};
  }
  friend bool operator==(const ModelError&, const ModelError&) = default;
};

// A request of the provider's Messages API as JSON text, and its answer.
struct ModelRequest {
  std::string body;
};

struct ModelResponse {
  std::string body;
};

class ModelClient {
 public:
  virtual ~ModelClient() = default;
  // Blocks until the provider answered, failed or `stop` fired.
  [[nodiscard]] virtual Result<ModelResponse, ModelError> send(const ModelRequest& request, std::stop_token stop) = 0;
};

}  // namespace ruk::agent
