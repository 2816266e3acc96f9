// Resolving a user-supplied host for an outgoing connection, refusing any destination that is not
// a public address. Safe from any thread; the lookup runs on a thread of its own and a lookup that
// outlives the time limit is abandoned.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/net/ip_address.hpp"

namespace ruk::net {

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 0;
  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

struct ResolveFailure {
  enum class Kind { kLookupFailed, kRefused, kTimedOut };
  Kind kind = Kind::kLookupFailed;
  std::string detail;  // the resolver's error for kLookupFailed
};

// The operating system's resolver by default; tests pass their own.
using HostResolver = std::function<Result<std::vector<SocketAddress>, std::string>(const std::string& host, std::uint16_t port)>;
[[nodiscard]] HostResolver system_resolver();

[[nodiscard]] Result<std::vector<SocketAddress>, ResolveFailure> resolve_public_addresses(
    std::string_view host, std::uint16_t port, const HostResolver& resolver = system_resolver(),
    std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace ruk::net
