// The model client built from the provider settings and the stored key: the key, the base URL
// without trailing slashes, and the settings of its HTTP client (connect within 10 s, no single
// read waiting over 300 s, redirects not followed). Immutable; shared by every running turn.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ruk/core/agent/model_client.hpp"

namespace ruk::local {

struct ProviderHttpSettings {
  std::chrono::seconds connect_timeout{10};
  std::chrono::seconds read_timeout{300};
  bool follow_redirects = false;
};

class ProviderClient final : public agent::ModelClient {
 public:
  ProviderClient(std::string api_key, std::string base_url, ProviderHttpSettings http);
  ~ProviderClient() override;
  ProviderClient(const ProviderClient&) = delete;
  ProviderClient& operator=(const ProviderClient&) = delete;

  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] const ProviderHttpSettings& http() const { return http_; }

  // The Messages API requests are made by the agent's provider client when it lands; until then
  // every request fails as unavailable.
  Result<agent::ModelResponse, agent::ModelError> send(const agent::ModelRequest& request, std::stop_token stop) override;

 private:
  std::string api_key_;
  std::string base_url_;
  ProviderHttpSettings http_;
};

// The client, or why its HTTP client could not be set up.
[[nodiscard]] Result<std::shared_ptr<ProviderClient>, std::string> make_provider_client(std::string api_key,
                                                                                      std::string base_url);

}  // namespace ruk::local
