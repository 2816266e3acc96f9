// The model provider client on libcurl: a streamed POST of {base_url}/v1/messages whose body is
// decoded as it arrives, stream or error decided at the answer's head, transient failures retried
// (three attempts in all; 1 s and 2 s apart, or the provider's Retry-After up to 30 s), and every
// wait abandoned when the call's stop token fires (through the transfer's progress callback and a
// wake-up of its poll). The key is never logged.
// Immutable after construction and shared by every turn: safe from any thread. Each call owns its
// transfer; calls share only the DNS and TLS session caches.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/agent/model_client.hpp"

namespace ruk::agent {

struct ProviderHttpSettings {
  std::chrono::seconds connect_timeout{10};
  // No single read of the answer waits longer than this.
  std::chrono::seconds read_timeout{300};
};

// Waits between attempts; answers false when `stop` fired first.
using RetrySleeper = std::function<bool(std::chrono::nanoseconds, std::stop_token)>;
[[nodiscard]] RetrySleeper real_sleeper();

// The request's headers in the order they are sent.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> messages_request_headers(
    std::string_view api_key, const std::vector<std::string>& betas);

class MessagesClient final : public ModelClient {
 public:
  // The base URL loses every trailing "/".
  MessagesClient(std::string api_key, std::string base_url, ProviderHttpSettings http = {},
                 RetrySleeper sleeper = real_sleeper());
  ~MessagesClient() override;
  MessagesClient(const MessagesClient&) = delete;
  MessagesClient& operator=(const MessagesClient&) = delete;

  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] const ProviderHttpSettings& http() const { return http_; }

  [[nodiscard]] Result<std::unique_ptr<ProviderEventStream>, ModelError> stream_messages(
      const ModelRequest& request, std::stop_token stop) override;

 private:
  struct Shared;
  std::string api_key_;
  std::string base_url_;
  ProviderHttpSettings http_;
  RetrySleeper sleeper_;
  std::shared_ptr<Shared> shared_;  // the caches, shared with the transfers they serve
};

// The client, or why the HTTP library could not be set up.
[[nodiscard]] Result<std::shared_ptr<MessagesClient>, std::string> make_messages_client(std::string api_key,
                                                                                       std::string base_url);

}  // namespace ruk::agent
