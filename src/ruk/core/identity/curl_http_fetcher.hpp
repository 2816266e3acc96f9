// The production HttpFetcher on libcurl: TLS, proxies from the environment, time-outs, a cap on
// body size. Stateless between calls (one easy handle per request): safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>

#include "ruk/core/identity/http_fetcher.hpp"

namespace ruk::identity {

struct CurlFetcherOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  std::size_t max_body_bytes = 8u << 20;
};

class CurlHttpFetcher final : public HttpFetcher {
 public:
  explicit CurlHttpFetcher(CurlFetcherOptions options = {});
  [[nodiscard]] Result<HttpResponse, std::string> fetch(const HttpRequest& request) const override;

 private:
  CurlFetcherOptions options_;
};

}  // namespace ruk::identity
