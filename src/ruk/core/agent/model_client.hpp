// The seam between the agent and the model provider: one Messages API request out, the stream of
// the accepted answer or a model error back. The running organisation keeps its current client in
// a slot that the agent's jobs hold; implementations are shared by every running turn and safe
// from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/model_error.hpp"
#include "ruk/core/agent/provider_event_stream.hpp"

namespace ruk::agent {

// Another provider's API a model may be served by; such a call never goes to this client.
enum class ModelEndpoint : std::uint8_t {
  kGeminiApi,
  kVertexAi,
  kOpenAiApi,
  kOpenAiApiEu,
  kAzureOpenAi,
  kMistralApi,
  kDeepSeekApi,
};
[[nodiscard]] std::string_view endpoint_name(ModelEndpoint endpoint);

struct ModelRequest {
  std::vector<std::string> betas;  // sent as "anthropic-beta", joined with ","
  boost::json::object body;        // written with its keys sorted at every depth
  std::optional<ModelEndpoint> endpoint;
};

class ModelClient {
 public:
  virtual ~ModelClient() = default;
  // Sends the request (retrying transient failures) and answers once the provider's answer head
  // decided: the stream of an accepted answer, or the error. Returns soon after `stop` fires; the
  // error it then answers means nothing (callers look at their token).
  [[nodiscard]] virtual Result<std::unique_ptr<ProviderEventStream>, ModelError> stream_messages(
      const ModelRequest& request, std::stop_token stop) = 0;
};

// The error a request for another provider's endpoint gets, without any exchange.
[[nodiscard]] ModelError foreign_endpoint_error(ModelEndpoint endpoint);

}  // namespace ruk::agent
