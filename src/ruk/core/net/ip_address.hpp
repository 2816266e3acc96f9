// IP addresses as values: parsing of literals and of forwarding-header tokens, text forms, network
// membership and the refusal of non-public destinations. Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ruk::net {

using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;

class IpAddress {
 public:
  IpAddress(Ipv4 v4) : value_(v4) {}  // NOLINT(google-explicit-constructor)
  IpAddress(Ipv6 v6) : value_(v6) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool is_v4() const { return std::holds_alternative<Ipv4>(value_); }
  [[nodiscard]] const Ipv4& v4() const { return std::get<Ipv4>(value_); }
  [[nodiscard]] const Ipv6& v6() const { return std::get<Ipv6>(value_); }
  // The IPv4 address of an IPv4-mapped IPv6 address (::ffff:a.b.c.d), else the address itself.
  [[nodiscard]] IpAddress unmapped() const;
  // Dotted decimal, or the compressed IPv6 form of RFC 5952.
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  std::variant<Ipv4, Ipv6> value_;
};

// A dotted IPv4 or an IPv6 literal (no brackets, no port).
[[nodiscard]] std::optional<IpAddress> parse_ip(std::string_view text);

// A socket address "a.b.c.d:port" or "[v6]:port"; answers the address.
[[nodiscard]] std::optional<IpAddress> parse_socket_address_ip(std::string_view text);

// One token of an x-forwarded-for header: quotes stripped, an address, a socket address or a
// bracketed address; IPv4-mapped addresses come back as IPv4.
[[nodiscard]] std::optional<IpAddress> forwarded_address(std::string_view token);

struct IpNetwork {
  IpAddress address;
  std::uint8_t prefix = 0;
  [[nodiscard]] bool contains(const IpAddress& ip) const;
};

// Whether an outgoing connection to the address must be refused (private, local, reserved...).
[[nodiscard]] bool is_refused_address(const IpAddress& ip);

}  // namespace ruk::net
