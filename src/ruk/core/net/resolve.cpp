#include "ruk/core/net/resolve.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace ruk::net {

HostResolver system_resolver() {
  return [](const std::string& host, std::uint16_t port) -> Result<std::vector<SocketAddress>, std::string> {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) return fail(std::string(gai_strerror(rc)));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    std::vector<SocketAddress> out;
    for (auto* ai = found; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_family == AF_INET) {
        Ipv4 v4{};
        std::memcpy(v4.data(), &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
        out.push_back({IpAddress(v4), port});
      } else if (ai->ai_family == AF_INET6) {
        Ipv6 v6{};
        std::memcpy(v6.data(), &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
        out.push_back({IpAddress(v6), port});
      }
    }
    return out;
  };
}

Result<std::vector<SocketAddress>, ResolveFailure> resolve_public_addresses(std::string_view host, std::uint16_t port,
                                                                           const HostResolver& resolver,
                                                                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<SocketAddress> addresses;
  std::string_view literal = host;
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']') literal = literal.substr(1, literal.size() - 2);
  if (auto ip = parse_ip(literal)) {
    addresses.push_back({*ip, port});
  } else {
    // The lookup may block far longer than the limit; it gets a thread of its own and its
    // answer is dropped when it comes too late.
    struct Shared {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<Result<std::vector<SocketAddress>, std::string>> answer;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, resolver, name = std::string(host), port] {
      auto answer = resolver(name, port);
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
      shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->answer.has_value(); })) {
      return fail(ResolveFailure{ResolveFailure::Kind::kTimedOut, {}});
    }
    if (!*shared->answer) return fail(ResolveFailure{ResolveFailure::Kind::kLookupFailed, shared->answer->error()});
    addresses = std::move(**shared->answer);
  }
  if (addresses.empty()) return fail(ResolveFailure{ResolveFailure::Kind::kRefused, {}});
  for (const auto& a : addresses) {
    if (is_refused_address(a.ip)) return fail(ResolveFailure{ResolveFailure::Kind::kRefused, {}});
  }
  return addresses;
}

}  // namespace ruk::net
