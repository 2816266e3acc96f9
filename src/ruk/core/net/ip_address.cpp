#include "ruk/core/net/ip_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace ruk::net {

namespace {

bool is_mapped(const Ipv6& a) {
  return std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; }) && a[10] == 0xFF && a[11] == 0xFF;
}

Ipv4 tail_v4(const Ipv6& a, std::size_t at) { return {a[at], a[at + 1], a[at + 2], a[at + 3]}; }

bool prefix_matches(const std::uint8_t* addr, const std::uint8_t* net, std::size_t bytes, unsigned prefix) {
  if (prefix == 0 || prefix > bytes * 8) {
    return std::all_of(net, net + bytes, [](std::uint8_t b) { return b == 0; });
  }
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned bits = prefix >= (i + 1) * 8 ? 8 : (prefix > i * 8 ? prefix - i * 8 : 0);
    std::uint8_t mask = bits == 0 ? 0 : static_cast<std::uint8_t>(0xFF << (8 - bits));
    if ((addr[i] & mask) != net[i]) return false;
  }
  return true;
}

bool in_v4(const Ipv4& a, Ipv4 net, unsigned prefix) { return prefix_matches(a.data(), net.data(), 4, prefix); }

bool in_v6(const Ipv6& a, std::initializer_list<std::uint8_t> head, unsigned prefix) {
  Ipv6 net{};
  std::copy(head.begin(), head.end(), net.begin());
  return prefix_matches(a.data(), net.data(), 16, prefix);
}

bool refused_v4(const Ipv4& a) {
  struct Range {
    Ipv4 net;
    unsigned prefix;
  };
  static constexpr Range kRanges[] = {
      {{0, 0, 0, 0}, 8},     {{10, 0, 0, 0}, 8},    {{100, 64, 0, 0}, 10}, {{127, 0, 0, 0}, 8},
      {{169, 254, 0, 0}, 16}, {{172, 16, 0, 0}, 12}, {{192, 0, 0, 0}, 16},  {{192, 168, 0, 0}, 16},
      {{198, 18, 0, 0}, 15}, {{198, 51, 100, 0}, 24}, {{203, 0, 113, 0}, 24}, {{224, 0, 0, 0}, 4},
      {{240, 0, 0, 0}, 4},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges), [&](const Range& r) { return in_v4(a, r.net, r.prefix); });
}

}  // namespace

IpAddress IpAddress::unmapped() const {
  if (!is_v4() && is_mapped(v6())) return tail_v4(v6(), 12);
  return *this;
}

std::string IpAddress::to_string() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (is_v4()) {
    inet_ntop(AF_INET, v4().data(), buffer, sizeof buffer);
  } else {
    inet_ntop(AF_INET6, v6().data(), buffer, sizeof buffer);
  }
  return buffer;
}

std::optional<IpAddress> parse_ip(std::string_view text) {
  // inet_pton reads a C string: an embedded NUL would cut the text short and let the rest pass.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string s(text);
  Ipv4 v4{};
  if (s.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, s.c_str(), v4.data()) == 1) return IpAddress(v4);
    return std::nullopt;
  }
  Ipv6 v6{};
  if (inet_pton(AF_INET6, s.c_str(), v6.data()) == 1) return IpAddress(v6);
  return std::nullopt;
}

std::optional<IpAddress> parse_socket_address_ip(std::string_view text) {
  auto valid_port = [](std::string_view port) {
    if (port.empty()) return false;
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    return ec == std::errc() && ptr == port.data() + port.size() && value <= 65535;
  };
  if (text.starts_with('[')) {
    auto close = text.find("]:");
    if (close == std::string_view::npos || !valid_port(text.substr(close + 2))) return std::nullopt;
    auto ip = parse_ip(text.substr(1, close - 1));
    if (!ip || ip->is_v4()) return std::nullopt;
    return ip;
  }
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || !valid_port(text.substr(colon + 1))) return std::nullopt;
  auto ip = parse_ip(text.substr(0, colon));
  if (!ip || !ip->is_v4()) return std::nullopt;
  return ip;
}

std::optional<IpAddress> forwarded_address(std::string_view token) {
  while (!token.empty() && token.front() == '"') token.remove_prefix(1);
  while (!token.empty() && token.back() == '"') token.remove_suffix(1);
  std::optional<IpAddress> ip = parse_ip(token);
  if (!ip) ip = parse_socket_address_ip(token);
  if (!ip && token.size() >= 2 && token.front() == '[' && token.back() == ']') ip = parse_ip(token.substr(1, token.size() - 2));
  if (!ip) return std::nullopt;
  return ip->unmapped();
}

bool IpNetwork::contains(const IpAddress& ip) const {
  if (ip.is_v4() != address.is_v4()) return false;
  if (ip.is_v4()) return prefix_matches(ip.v4().data(), address.v4().data(), 4, prefix);
  return prefix_matches(ip.v6().data(), address.v6().data(), 16, prefix);
}

bool is_refused_address(const IpAddress& ip) {
  if (ip.is_v4()) return refused_v4(ip.v4());
  const Ipv6& a = ip.v6();
  const bool ten_zero = std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; });
  if (ten_zero && ((a[10] == 0 && a[11] == 0) || (a[10] == 0xFF && a[11] == 0xFF))) return refused_v4(tail_v4(a, 12));
  if (in_v6(a, {0x00, 0x64, 0xff, 0x9b}, 96)) return refused_v4(tail_v4(a, 12));
  if (in_v6(a, {0x20, 0x02}, 16)) return refused_v4(tail_v4(a, 2));
  return in_v6(a, {0xff}, 8) || in_v6(a, {0xfc}, 7) || in_v6(a, {0xfe, 0x80}, 10) || in_v6(a, {0xfe, 0xc0}, 10) ||
         in_v6(a, {0x20, 0x01, 0x00, 0x00}, 32) || in_v6(a, {0x20, 0x01, 0x0d, 0xb8}, 32);
}

}  // namespace ruk::net
