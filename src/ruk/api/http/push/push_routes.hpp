// The push-registration routes: the push configuration of this server and a person's devices.
// Route tables are plain data; handlers are safe from any thread and hold no lock.
#pragma once

#include <memory>
#include <vector>

#include "ruk/api/http/route.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/net/resolve.hpp"

namespace ruk::api::push {

struct PushRouteSettings {
  // The process clock, borrowed (it lives as long as the process).
  std::shared_ptr<const Clock> clock{std::shared_ptr<const Clock>(), &system_clock()};
  // Looks up the host of a Web Push endpoint; tests pass their own.
  net::HostResolver resolver = net::system_resolver();
};

[[nodiscard]] std::vector<RouteGroup> push_routes(std::shared_ptr<const PushRouteSettings> settings);

}  // namespace ruk::api::push
