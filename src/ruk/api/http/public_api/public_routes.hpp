// The routes answered without a signed-in caller: the liveness and readiness probes, how the
// installation signs people in, an organisation's login page, self-serve sign-up, the slug check
// and the organisations' images. Built once at start; handlers are called from any request thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/api/http/route.hpp"

namespace ruk {
class ElasticPool;
}
namespace ruk::identity {
struct IdentityContext;
}
namespace ruk::domain {
struct SpaceServices;
}

namespace ruk::api::public_api {

// The message transport's state, when the installation has one.
enum class TransportState : std::uint8_t { kConnected, kNotConnected, kNotApplicable };

struct PublicSettings {
  std::shared_ptr<const identity::IdentityContext> identity;
  std::shared_ptr<const domain::SpaceServices> services;
  // None when no message transport is configured: readiness reports its events as "disabled".
  std::function<TransportState()> message_transport;
  // How long the readiness probe waits for the store to answer.
  std::chrono::milliseconds readiness_limit{2000};
  // Where readiness pings run, so that a stuck store never holds a request thread past the limit.
  std::shared_ptr<ElasticPool> probes;
  // The configured public API address; images are then served only under its host.
  std::optional<std::string> public_api_url;
  // The version of the Terms that self-serve sign-up records as accepted.
  std::string terms_version = "1";
};

// healthz, readyz, getPublicLoginConfig, getPublicLoginConfigById, getAuthInfo, signup, checkSlug.
[[nodiscard]] std::vector<RouteGroup> probe_and_public_routes(std::shared_ptr<const PublicSettings> settings);
// getAssetImage.
[[nodiscard]] std::vector<RouteGroup> asset_image_routes(std::shared_ptr<const PublicSettings> settings);

}  // namespace ruk::api::public_api
