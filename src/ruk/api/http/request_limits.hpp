// The callers' side of rate limiting and client addresses: the client address of a request, and
// the share-link and webhook checks with their 429 answers. Stateless apart from the limiters
// they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/message.hpp"
#include "ruk/api/http/rate_limiter.hpp"
#include "ruk/core/net/client_address.hpp"

namespace ruk::api {

// The client address text, or "unknown", behind the trusted proxies.
[[nodiscard]] std::string client_ip_from_request(const Request& request, const net::TrustedProxies& trusted);

// Counts a share-link request under the link ("link:" + sha256 hex of the token) and then under
// the client address at four times the allowance; the 429 answer when either is used up.
[[nodiscard]] std::optional<Response> check_share_link_rate(RateLimiter& limiter, std::string_view link_token,
                                                            std::string_view client_ip, std::uint32_t allowance,
                                                            std::int64_t now_unix_seconds);

// Counts a webhook delivery under its key ("hook:" + trigger id, "github-hook:" + webhook id).
[[nodiscard]] std::optional<Response> check_webhook_rate(RateLimiter& limiter, std::string_view key,
                                                         std::uint32_t allowance, std::int64_t now_unix_seconds);

}  // namespace ruk::api
