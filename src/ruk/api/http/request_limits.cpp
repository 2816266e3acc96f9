#include "ruk/api/http/request_limits.hpp"

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::api {

namespace {

Response limited(std::string message, std::int64_t retry_after) {
  ApiError e = new_api_error(429, "rate_limited", std::move(message));
  e.details = boost::json::object{{"retry_after_seconds", retry_after}};
  Response r = error_body_response(e);
  r.headers.set("retry-after", std::to_string(retry_after));
  return r;
}

}  // namespace

std::string client_ip_from_request(const Request& request, const net::TrustedProxies& trusted) {
  auto forwarded = request.headers.get_all("x-forwarded-for");
  std::optional<net::IpAddress> peer;
  if (request.peer_address) peer = net::parse_ip(*request.peer_address);
  return net::client_ip(forwarded, peer, trusted);
}

std::optional<Response> check_share_link_rate(RateLimiter& limiter, std::string_view link_token, std::string_view client_ip,
                                              std::uint32_t allowance, std::int64_t now) {
  constexpr std::string_view kMessage = "too many requests for this link; retry after the time in Retry-After";
  auto by_link = limiter.check("link:" + sha256_hex(link_token), allowance, now);
  if (by_link.limited) return limited(std::string(kMessage), by_link.retry_after_seconds);
  auto by_address = limiter.check("ip:" + sha256_hex(client_ip), address_allowance(allowance), now);
  if (by_address.limited) return limited(std::string(kMessage), by_address.retry_after_seconds);
  return std::nullopt;
}

std::optional<Response> check_webhook_rate(RateLimiter& limiter, std::string_view key, std::uint32_t allowance,
                                           std::int64_t now) {
  auto decision = limiter.check(key, allowance, now);
  if (!decision.limited) return std::nullopt;
  return limited("this webhook received too many deliveries; retry after the time in Retry-After",
                 decision.retry_after_seconds);
}

}  // namespace ruk::api
