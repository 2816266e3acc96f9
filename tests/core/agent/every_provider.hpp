// A model client that stands for one serving every provider: the request goes to the wrapped
// client whatever endpoint it names.
#pragma once

#include <memory>

#include "ruk/core/agent/model_client.hpp"

namespace ruk::agent::testing {

class EveryProviderClient final : public ModelClient {
 public:
  explicit EveryProviderClient(std::shared_ptr<ModelClient> inner) : inner_(std::move(inner)) {}
  Result<std::unique_ptr<ProviderEventStream>, ModelError> stream_messages(const ModelRequest& request,
                                                                           std::stop_token stop) override {
    ModelRequest anywhere = request;
    anywhere.endpoint.reset();
    return inner_->stream_messages(anywhere, std::move(stop));
  }

 private:
  std::shared_ptr<ModelClient> inner_;
};

}  // namespace ruk::agent::testing
