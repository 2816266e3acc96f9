#include "ruk/local/provider_client.hpp"

#include <curl/curl.h>
#include <string.h>

namespace ruk::local {

ProviderClient::ProviderClient(std::string api_key, std::string base_url, ProviderHttpSettings http)
    : api_key_(std::move(api_key)), base_url_(std::move(base_url)), http_(http) {
  while (base_url_.ends_with('/')) base_url_.pop_back();
}

// The key does not outlive the client in memory.
ProviderClient::~ProviderClient() { explicit_bzero(api_key_.data(), api_key_.size()); }

Result<agent::ModelResponse, agent::ModelError> ProviderClient::send(const agent::ModelRequest&, std::stop_token) {
  return fail(agent::ModelError{agent::ModelError::Kind::kUnavailable,
                                "the assistant's model requests are not available in this build"});
}

Result<std::shared_ptr<ProviderClient>, std::string> make_provider_client(std::string api_key, std::string base_url) {
  if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return fail(std::string("http client: ") + curl_easy_strerror(code));
  return std::make_shared<ProviderClient>(std::move(api_key), std::move(base_url), ProviderHttpSettings{});
}

}  // namespace ruk::local
