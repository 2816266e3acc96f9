#include "ruk/core/events/client_network.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <array>

namespace ruk::events {

std::optional<std::string> client_network(std::string_view address) {
  // inet_pton needs a terminated string; an address is short, anything long is no address.
  if (address.size() >= INET6_ADDRSTRLEN || address.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    return fmt::format("{}.{}.{}.0/24", bytes[0], bytes[1], bytes[2]);
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    auto group = [&](int i) { return (bytes[2 * i] << 8) | bytes[2 * i + 1]; };
    return fmt::format("{:x}:{:x}:{:x}::/48", group(0), group(1), group(2));
  }
  return std::nullopt;
}

}  // namespace ruk::events
