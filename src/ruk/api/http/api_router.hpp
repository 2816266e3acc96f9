// Assembling the API router of a running organisation: the areas' route groups, the stages that
// other areas provide, and the built-in fake chat platform when the configuration asks for it.
// Runs once when the organisation opens.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/router.hpp"

namespace ruk::api {

// The four texts the fake chat platform is built from.
struct FakePlatformSettings {
  std::string public_base;
  std::string api_base;
  std::string signing_secret;
  std::string microsoft_app_id;
  friend bool operator==(const FakePlatformSettings&, const FakePlatformSettings&) = default;
};

// The fake platform's settings, or nothing when it is not served. It is never served beside a
// real Slack app, and it never signs with a real app's secret: its secret is its own, drawn once
// per process.
[[nodiscard]] std::optional<FakePlatformSettings> fake_platform_settings(const ServerConfig& config);

using FakePlatformFactory = std::function<std::shared_ptr<const HttpService>(const FakePlatformSettings&)>;

struct ApiRouterParts {
  RouteRegistry routes;
  RouterHooks hooks;
  std::vector<std::string> web_view_origins;
  FakePlatformFactory fake_platform;  // built and nested when the settings say so
};

[[nodiscard]] std::shared_ptr<Router> build_api_router(std::shared_ptr<const AppState> state, ApiRouterParts parts);

}  // namespace ruk::api
