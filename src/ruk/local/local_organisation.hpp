// The running Local organisation: one private copy of the workspace server for the machine's
// user, opened from a data directory (or held in memory without one). open_local_organisation
// runs the start in a fixed order (configuration, blobs, database and stores, vault, state,
// repairs, job kinds, background work, owner, session, router); the result lives as long as the
// process. Releasing it stops and joins its background threads.
// Safe from any thread: the router and services are immutable, the session cache has its own lock.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/app_state.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/local/neighbours.hpp"
#include "ruk/local/owner.hpp"
#include "ruk/local/start_error.hpp"

namespace ruk::agent {
class ModelClient;
}
namespace ruk::api {
class Router;
}
namespace ruk::identity {
struct IdentityContext;
}
namespace ruk::jobs {
class MemoryJobTransport;
}

namespace ruk::local {

class ModelClientSlot;

struct LocalStartOptions {
  // None: every store, the blobs and the index live in memory and are lost at exit.
  std::optional<std::filesystem::path> data_dir;
  std::shared_ptr<agent::ModelClient> model_client;
  EnvLookup env = process_environment();
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  Neighbours neighbours = neighbours_not_yet_built();
};

// What the organisation knows of its owner for the native session.
struct OwnerRecord {
  std::string organisation_id;
  std::string default_space_id;
  std::string user_id;
  std::string subject;
};

// How long a native session is used before the next request renews it.
inline constexpr std::chrono::seconds kSessionRenewalAge{86'400};

class LocalOrganisation {
 public:
  LocalOrganisation() = default;
  ~LocalOrganisation();
  LocalOrganisation(const LocalOrganisation&) = delete;
  LocalOrganisation& operator=(const LocalOrganisation&) = delete;

  [[nodiscard]] const api::Router& router() const { return *router_; }
  [[nodiscard]] const std::shared_ptr<const api::AppState>& services() const { return services_; }
  [[nodiscard]] const OwnerRecord& owner() const { return owner_; }
  [[nodiscard]] const std::shared_ptr<ModelClientSlot>& model_client() const { return model_client_; }
  [[nodiscard]] jobs::MemoryJobTransport& jobs() const { return *transport_; }

  // The owner's `Authorization` value, renewed first when the cached session is more than a day
  // old at `now` (a renewal that fails keeps the old value and answers 500 "internal").
  [[nodiscard]] Result<std::string, api::ApiError> authorization(Instant now);
  // The cached session's value and instant of issue.
  [[nodiscard]] identity::LocalSession cached_session() const;

 private:
  friend Result<std::shared_ptr<LocalOrganisation>, StartError> open_local_organisation(LocalStartOptions options);

  std::shared_ptr<api::Router> router_;
  std::shared_ptr<const api::AppState> services_;
  std::shared_ptr<const identity::IdentityContext> identity_;
  mutable std::mutex session_mutex_;
  identity::LocalSession session_;
  store::UserRecord owner_user_;
  store::OrganisationRecord organisation_;
  OwnerRecord owner_;
  std::shared_ptr<ModelClientSlot> model_client_;
  std::shared_ptr<jobs::MemoryJobTransport> transport_;
  std::stop_source shutdown_;
  std::vector<std::jthread> background_;
};

// Starts the organisation. Errors are texts with their causes; nothing done before the failure is
// rolled back, and a later start tolerates what an interrupted one left behind.
[[nodiscard]] Result<std::shared_ptr<LocalOrganisation>, StartError> open_local_organisation(LocalStartOptions options);

}  // namespace ruk::local
