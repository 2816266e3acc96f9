// The HTTP operations of sandbox environments, handed to the router as one route group, and the
// one mapping of the sandbox area's errors to API errors. Handlers extract, call one domain
// operation and render. Built once at start; handlers are called from any request thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/sandbox/environment_changes.hpp"
#include "ruk/core/sandbox/environments.hpp"
#include "ruk/core/sandbox/sandbox_error.hpp"

namespace ruk::api::sandbox {

struct SandboxRouteSettings {
  // Switches of the installation; the built-ins and the Local organisation come from the
  // server configuration.
  bool organisation_environments = false;
  bool dockerfile_builds = false;
  bool builtins_ready = false;
  std::chrono::seconds build_time_extra{120};
  // Where environment images are kept; removals name their repository under it.
  std::string image_registry;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  // The caller's recent step-up (sign-in area): nothing when it passes, else its 403.
  std::function<Result<void, ApiError>(const AppState&, const Principal&)> step_up;
};

[[nodiscard]] std::vector<RouteGroup> sandbox_environment_routes(std::shared_ptr<const SandboxRouteSettings> settings);

[[nodiscard]] ApiError api_error_of(const ruk::sandbox::SandboxError& error);

// The views as clients see them.
[[nodiscard]] boost::json::object environment_json(const ruk::sandbox::EnvironmentView& view);
[[nodiscard]] boost::json::object build_json(const store::SandboxBuildRecord& build, std::string_view environment);
[[nodiscard]] boost::json::object build_list_json(const ruk::sandbox::BuildList& list, std::string_view environment);

}  // namespace ruk::api::sandbox
