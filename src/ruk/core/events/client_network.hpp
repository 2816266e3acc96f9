// The coarse network of a client address recorded with a request: an IPv4
// address's /24 or an IPv6 address's /48. Pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::events {

// "192.168.10.0/24" for 192.168.10.77, "2001:db8:85a3::/48" for
// 2001:db8:85a3::8a2e:370:7334; none for text that is not an IP address.
std::optional<std::string> client_network(std::string_view address);

}  // namespace ruk::events
