// Client addresses behind proxies, forwarded tokens, and the refusal of non-public destinations.
#include <gtest/gtest.h>

#include "ruk/core/net/client_address.hpp"
#include "ruk/core/net/resolve.hpp"

namespace ruk::net {
namespace {

std::optional<IpAddress> ip(std::string_view text) { return parse_ip(text); }

TEST(ClientAddress, HopsAndNetworks) {
  using Values = std::vector<std::string_view>;
  struct Case {
    Values forwarded;
    std::optional<IpAddress> peer;
    TrustedProxies trusted;
    std::string expected;
  } cases[] = {
      {{}, ip("192.0.2.10"), TrustedProxyHops{1}, "192.0.2.10"},
      {{"203.0.113.7, 198.51.100.2"}, ip("10.0.0.5"), TrustedProxyHops{1}, "198.51.100.2"},
      {{}, std::nullopt, TrustedProxyHops{1}, "unknown"},
      {{"203.0.113.7"}, ip("10.0.0.5"), TrustedProxyHops{2}, "203.0.113.7"},
      {{"203.0.113.7, garbage, 198.51.100.2"}, ip("10.0.0.5"), TrustedProxyHops{1}, "203.0.113.7"},
      {{}, ip("::ffff:192.0.2.10"), TrustedProxyHops{1}, "192.0.2.10"},
      {{"203.0.113.7"}, ip("10.0.0.5"), TrustedProxyHops{0}, "10.0.0.5"},
      {{"203.0.113.7"}, ip("10.0.0.5"), TrustedProxyHops{UINT64_MAX}, "203.0.113.7"},
      {{"203.0.113.7, 10.1.1.1"}, ip("10.0.0.5"), TrustedProxyNetworks{{{*ip("10.0.0.0"), 8}}}, "203.0.113.7"},
      {{"10.9.9.9, 10.1.1.1"}, ip("10.0.0.5"), TrustedProxyNetworks{{{*ip("10.0.0.0"), 8}}}, "10.9.9.9"},
      {{"203.0.113.7"}, std::nullopt, TrustedProxyNetworks{{{*ip("10.0.0.0"), 8}}}, "unknown"},
      {{"2001:db8::1"}, ip("10.0.0.5"), TrustedProxyHops{1}, "2001:db8::1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_ip(c.forwarded, c.peer, c.trusted), c.expected) << (c.forwarded.empty() ? "" : c.forwarded[0]);
  }
}

TEST(ClientAddress, ForwardedTokens) {
  EXPECT_EQ(forwarded_address("\"[2001:db8::7]:443\""), ip("2001:db8::7"));
  EXPECT_EQ(forwarded_address("203.0.113.5:8080"), ip("203.0.113.5"));
  EXPECT_EQ(forwarded_address("::ffff:198.51.100.7"), ip("198.51.100.7"));
  EXPECT_EQ(forwarded_address("[2001:db8::8]"), ip("2001:db8::8"));
  EXPECT_EQ(forwarded_address("unknown"), std::nullopt);
  EXPECT_EQ(forwarded_address("1.2.3.4:99999"), std::nullopt);
}

// Guards against an embedded NUL cutting the text short before the C parser sees it, so that
// "1.2.3.4\0evil" read as 1.2.3.4; from a forwarded header it must not name the client.
TEST(ClientAddress, EmbeddedNulIsNoAddress) {
  using namespace std::string_view_literals;
  for (std::string_view text : {"1.2.3.4\0evil"sv, "1.2.3.4\0"sv, "::1\0x"sv, "\0"sv}) {
    EXPECT_EQ(parse_ip(text), std::nullopt) << testing::PrintToString(std::string(text));
    EXPECT_EQ(forwarded_address(text), std::nullopt);
  }
  EXPECT_EQ(parse_socket_address_ip("1.2.3.4\0:80"sv), std::nullopt);
  EXPECT_EQ(forwarded_address("[::1\0]:80"sv), std::nullopt);
  const std::vector<std::string_view> forwarded{"203.0.113.7, 198.51.100.2\0evil"sv};
  EXPECT_EQ(client_ip(forwarded, ip("10.0.0.5"), TrustedProxyHops{1}), "203.0.113.7");
  EXPECT_EQ(client_ip(forwarded, ip("10.0.0.5"), TrustedProxyHops{0}), "10.0.0.5");
}

TEST(RefusedAddress, Table) {
  struct Case {
    const char* address;
    bool refused;
  } cases[] = {
      {"100.63.255.255", false}, {"100.64.0.0", true},   {"100.128.0.0", false}, {"172.15.255.255", false},
      {"172.32.0.0", false},     {"172.31.255.255", true}, {"192.0.1.1", true},   {"192.168.1.1", true},
      {"198.20.0.1", false},     {"192.88.99.1", false}, {"255.255.255.255", true}, {"0.0.0.0", true},
      {"::ffff:127.0.0.1", true}, {"2002:7f00:1::", true}, {"64:ff9b::8.8.8.8", false}, {"2001:db8::1", true},
      {"fe80::1", true},         {"2606:4700::1", false}, {"::", true},          {"::1", true},
      {"fd00::1", true},         {"ff02::1", true},       {"fec0::1", true},     {"2001::1", true},
      {"8.8.8.8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_refused_address(*ip(c.address)), c.refused) << c.address;
}

TEST(Resolve, RefusesAnyPrivateAnswerAndTimesOut) {
  auto mixed = [](const std::string&, std::uint16_t port) -> Result<std::vector<SocketAddress>, std::string> {
    return std::vector<SocketAddress>{{*ip("93.184.216.34"), port}, {*ip("10.0.0.1"), port}};
  };
  EXPECT_EQ(resolve_public_addresses("example.com", 443, mixed).error().kind, ResolveFailure::Kind::kRefused);
  auto none = [](const std::string&, std::uint16_t) -> Result<std::vector<SocketAddress>, std::string> { return {}; };
  EXPECT_EQ(resolve_public_addresses("example.com", 443, none).error().kind, ResolveFailure::Kind::kRefused);
  auto broken = [](const std::string&, std::uint16_t) -> Result<std::vector<SocketAddress>, std::string> {
    return fail(std::string("no such host"));
  };
  EXPECT_EQ(resolve_public_addresses("nope.invalid", 443, broken).error().detail, "no such host");
  auto slow = [](const std::string&, std::uint16_t) -> Result<std::vector<SocketAddress>, std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return {};
  };
  EXPECT_EQ(resolve_public_addresses("slow.example", 443, slow, std::chrono::milliseconds(20)).error().kind,
            ResolveFailure::Kind::kTimedOut);
  auto literal = resolve_public_addresses("[2606:4700::1]", 8443, none);
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal->front().port, 8443);
  EXPECT_EQ(resolve_public_addresses("127.0.0.1", 80, none).error().kind, ResolveFailure::Kind::kRefused);
}

}  // namespace
}  // namespace ruk::net
