#include "ruk/local/space_services.hpp"

#include "ruk/core/domain/deletion_cascade.hpp"
#include "ruk/core/domain/presence.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_purge.hpp"
#include "ruk/core/domain/store_neighbours.hpp"
#include "ruk/core/identity/local_identity_provider.hpp"

namespace ruk::local {

namespace {

class DomainSpaceDeletion final : public SpaceDeletion {
 public:
  explicit DomainSpaceDeletion(domain::SpaceServices services) : services_(std::move(services)) {}

  std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord& space) override {
    return domain::deletion_events(space);
  }
  Result<void, std::string> run_workspace_deletion(const store::WorkspaceRecord& space) override {
    if (!space.deletion) return {};
    return text_of(domain::cascade_space_deletion(services_, space, space.deletion->deleted_by));
  }
  Result<void, std::string> purge_workspace(const store::WorkspaceRecord& space) override {
    return text_of(domain::purge_workspace(services_, space));
  }
  void notify_frontend_grants(const std::vector<store::OutboxEvent>& events) override {
    services_.neighbours->notify_frontend_grants(events);
  }

 private:
  static Result<void, std::string> text_of(domain::SpaceResult<void> outcome) {
    if (!outcome) return fail(outcome.error().message());
    return {};
  }

  domain::SpaceServices services_;
};

}  // namespace

domain::SpaceServices local_space_services(const api::AppState& state, std::shared_ptr<const Clock> clock) {
  const api::ServerConfig& config = state.config();
  domain::SpaceServices services;
  services.stores = state.core.stores;
  services.clock = std::move(clock);
  services.neighbours = std::make_shared<domain::StoreSpaceNeighbours>(state.core.stores);
  services.identity = std::make_shared<identity::LocalIdentityProvider>();
  services.jobs = state.core.jobs;
  services.live = state.core.live;
  services.release_gate = state.release_gate;
  services.presence_lists = std::make_shared<domain::PresenceListCache>();
  services.blobs = state.core.files.blobs;
  services.settings.channels_enabled = config.conversations_channels_enabled;
  services.settings.app_base = config.web_view_origin;
  services.settings.identity_issuer = config.oidc_issuer;
  return services;
}

std::shared_ptr<SpaceDeletion> domain_space_deletion(domain::SpaceServices services) {
  return std::make_shared<DomainSpaceDeletion>(std::move(services));
}

}  // namespace ruk::local
