#include "ruk/local/local_files.hpp"

namespace ruk::local {

namespace {

// Until the spaces area plugs its guard in, no space of the file operations can be reached.
class SpacesNotYetWired final : public files::SpaceGuard {
 public:
  files::FileResult<files::SpaceAccess> access_space(const files::Caller&, const std::string&, const std::string&,
                                                     files::ContentAccess) override {
    return fail(files::FileError::not_found("space"));
  }
  files::FileResult<files::SpaceAccess> reach_space(const files::Caller&, const std::string&, const std::string&,
                                                    files::ContentAccess) override {
    return fail(files::FileError::not_found("space"));
  }
  files::FileResult<bool> reached_through(const files::SpaceAccess&, const std::string&, const std::string&) override {
    return false;
  }
  files::FileResult<std::optional<store::WorkspaceRecord>> live_space(const std::string&, const std::string&) override {
    return std::optional<store::WorkspaceRecord>();
  }
  files::FileResult<std::vector<files::ExposedItem>> exposed_items(const files::SpaceAccess&,
                                                                   const std::string&) override {
    return std::vector<files::ExposedItem>();
  }
};

}  // namespace

std::shared_ptr<files::FileService> local_file_service(const api::AppState& state, std::shared_ptr<const Clock> clock) {
  auto service = std::make_shared<files::FileService>();
  service->stores = state.core.stores;
  service->blobs = state.core.files.blobs;
  service->limits.max_file_bytes = state.core.files.max_file_bytes;
  service->limits.uploads_per_caller = state.core.files.uploads_per_caller;
  service->limits.trash_retention = state.core.files.trash_retention;
  service->spaces = std::make_shared<SpacesNotYetWired>();
  service->jobs = state.core.jobs;
  service->clock = std::move(clock);
  service->settings.public_origin = state.config().app_origin;
  return service;
}

}  // namespace ruk::local
