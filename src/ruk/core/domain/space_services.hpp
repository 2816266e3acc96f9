// What the operations of organisations, spaces and members read and write: the stores, the
// time, the services of other areas and the settings of the installation. Built once when the
// organisation opens; copies share every component (each guards itself), so a copy may be used
// from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/domain/leases.hpp"
#include "ruk/core/domain/space_neighbours.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::blob {
class BlobStore;
}
namespace ruk::events {
class LiveEventBus;
}
namespace ruk::jobs {
struct JobQueue;
}

namespace ruk::domain {

class PresenceListCache;
class ReleaseGate;

struct SpaceSettings {
  // CONVERSATIONS_CHANNELS_ENABLED: new spaces get a default channel (while the release gate is open).
  bool channels_enabled = false;
  // How long audit entries are kept, in whole days (values below 1 count as 1).
  std::int64_t audit_retention_days = 365;
  // Public addresses of uploaded images: the public API base when set, else the app's base + "/api".
  std::optional<std::string> public_api_base;
  std::string app_base;
  // The issuer recorded in the identities of people the identity provider creates.
  std::string identity_issuer;
  // The display name of the installation's identity provider ("Continue with ...").
  std::string issuer_name;
  // Development only: organisation identity providers may name a plain-HTTP issuer on localhost or
  // 127.0.0.1. Off everywhere else, so a sign-in never trusts an unencrypted issuer.
  bool allow_plain_http_loopback_issuer = false;
};

struct SpaceServices {
  store::Stores stores;
  std::shared_ptr<const Clock> clock;
  // The other areas; the base class answers as the Local organisation needs.
  std::shared_ptr<SpaceNeighbours> neighbours = std::make_shared<SpaceNeighbours>();
  // The installation's identity provider; none counts as one with every capability off.
  std::shared_ptr<identity::IdentityProvider> identity;
  // None: work that only starts or cancels jobs is skipped, and e-mail counts as unavailable.
  std::shared_ptr<jobs::JobQueue> jobs;
  // None: no live hint is published.
  std::shared_ptr<events::LiveEventBus> live;
  // The rollout gate of the conversations-with-people features; none counts as closed.
  std::shared_ptr<ReleaseGate> release_gate;
  // The per-process cache of space presence lists; none: nothing is cached or invalidated.
  std::shared_ptr<PresenceListCache> presence_lists;
  // The blob store of file contents; none: purges refuse the steps that delete blobs.
  std::shared_ptr<blob::BlobStore> blobs;
  SpaceSettings settings;
  // How leases are waited for (50 attempts 100 ms apart).
  LeaseRetry lease_retry;

  [[nodiscard]] Instant now() const { return clock->now(); }
  // The identity provider's capabilities; all off without one.
  [[nodiscard]] identity::Capabilities capabilities() const;
};

}  // namespace ruk::domain
