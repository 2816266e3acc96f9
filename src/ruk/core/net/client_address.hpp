// The client address of a request behind the operator's proxies: the chain of x-forwarded-for
// addresses plus the connection's peer, read according to the trusted-proxy setting.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/net/ip_address.hpp"

namespace ruk::net {

struct TrustedProxyHops {
  std::uint64_t count = 1;
};
struct TrustedProxyNetworks {
  std::vector<IpNetwork> networks;
};
using TrustedProxies = std::variant<TrustedProxyHops, TrustedProxyNetworks>;

// Every address of the x-forwarded-for values in order, then the peer slot (empty without one).
[[nodiscard]] std::vector<std::optional<IpAddress>> address_chain(std::span<const std::string_view> forwarded_for_values,
                                                                  const std::optional<IpAddress>& peer);

// The client address as text, or "unknown".
[[nodiscard]] std::string client_ip(std::span<const std::string_view> forwarded_for_values,
                                    const std::optional<IpAddress>& peer, const TrustedProxies& trusted);

}  // namespace ruk::net
