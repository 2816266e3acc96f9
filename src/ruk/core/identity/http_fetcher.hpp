// The outgoing HTTP requests that identity code makes (the issuer's discovery document, key set
// and token endpoint), behind an interface so tests can point them at a local fake issuer.
// Implementations must allow concurrent calls from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::identity {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::string body;
  // Redirects are answered as they are unless asked for.
  bool follow_redirects = false;
};

struct HttpResponse {
  int status = 0;
  HeaderList headers;
  std::string body;

  // The first header of that name, compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  // Fails with a description when no answer arrives (connection, TLS, time-out, oversized body).
  [[nodiscard]] virtual Result<HttpResponse, std::string> fetch(const HttpRequest& request) const = 0;
};

// The standard reason phrase of a status code ("Bad Request"), or "" when it has none.
[[nodiscard]] std::string_view canonical_reason(int status);

}  // namespace ruk::identity
