#include "ruk/core/net/client_address.hpp"

#include <algorithm>
#include <limits>

#include "ruk/base/unicode_text.hpp"

namespace ruk::net {

namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::optional<IpAddress>> address_chain(std::span<const std::string_view> values,
                                                    const std::optional<IpAddress>& peer) {
  std::vector<std::optional<IpAddress>> chain;
  for (auto raw : values) {
    std::string value = lossy_utf8(raw);
    std::string_view rest = value;
    while (true) {
      auto comma = rest.find(',');
      auto item = trim(rest.substr(0, comma));
      if (!item.empty()) {
        auto ip = forwarded_address(item);
        if (!ip) break;  // the rest of this value is not trusted to line up
        chain.emplace_back(*ip);
      }
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  chain.push_back(peer ? std::optional<IpAddress>(peer->unmapped()) : std::nullopt);
  return chain;
}

std::string client_ip(std::span<const std::string_view> values, const std::optional<IpAddress>& peer,
                      const TrustedProxies& trusted) {
  auto chain = address_chain(values, peer);
  if (const auto* hops = std::get_if<TrustedProxyHops>(&trusted)) {
    std::uint64_t k = hops->count == std::numeric_limits<std::uint64_t>::max() ? hops->count : hops->count + 1;
    std::size_t start = chain.size() - static_cast<std::size_t>(std::min<std::uint64_t>(chain.size(), k));
    for (std::size_t i = start; i < chain.size(); ++i) {
      if (chain[i]) return chain[i]->to_string();
    }
    return "unknown";
  }
  const auto& networks = std::get<TrustedProxyNetworks>(trusted).networks;
  if (!chain.back()) return "unknown";
  std::optional<IpAddress> remembered;
  for (std::size_t i = chain.size(); i-- > 0;) {
    if (!chain[i]) continue;
    IpAddress ip = chain[i]->unmapped();
    bool proxy = std::any_of(networks.begin(), networks.end(), [&](const IpNetwork& n) { return n.contains(ip); });
    if (!proxy) return ip.to_string();
    remembered = ip;
  }
  return remembered ? remembered->to_string() : "unknown";
}

}  // namespace ruk::net
