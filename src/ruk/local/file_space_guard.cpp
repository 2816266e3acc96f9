#include "ruk/local/file_space_guard.hpp"

#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_error.hpp"

namespace ruk::local {
namespace {

// The spaces' answer as the file operations give it: the same status, code and message.
files::FileError file_error_of(const domain::SpaceError& error) {
  if (const auto* missing = error.as<domain::NotFound>()) return files::FileError::not_found(missing->noun);
  if (const auto* refusal = error.as<domain::Refusal>()) {
    return files::FileError::refusal(refusal->status, refusal->code, refusal->message);
  }
  if (const auto* invalid = error.as<domain::InvalidInput>()) {
    return files::FileError::validation(invalid->field, invalid->reason, invalid->message);
  }
  if (const auto* stored = error.as<store::StoreError>()) return files::FileError::from_store(*stored);
  return files::FileError::internal(error.message());
}

class DomainFileSpaceGuard final : public files::SpaceGuard {
 public:
  explicit DomainFileSpaceGuard(std::shared_ptr<const domain::SpaceServices> spaces) : spaces_(std::move(spaces)) {}

  files::FileResult<files::SpaceAccess> access_space(const files::Caller& caller, const std::string& organisation_id,
                                                     const std::string& space_id, files::ContentAccess kind) override {
    const domain::Caller space_caller{caller.user, caller.service_identity, {}};
    const auto wanted = kind == files::ContentAccess::kRead ? domain::SpaceAccess::kReadContent
                                                            : domain::SpaceAccess::kWriteContent;
    auto admitted = domain::require_space_access(*spaces_, space_caller, organisation_id, space_id, wanted);
    if (!admitted) return fail(file_error_of(admitted.error()));
    files::SpaceAccess access;
    access.space = std::move(admitted->space);
    access.rights.read = domain::space_access_allowed(admitted->facts, domain::SpaceAccess::kReadContent);
    access.rights.write = domain::space_access_allowed(admitted->facts, domain::SpaceAccess::kWriteContent);
    access.own_rights = access.rights;
    return access;
  }

  // Without space connections a space is reached only through membership.
  files::FileResult<files::SpaceAccess> reach_space(const files::Caller& caller, const std::string& organisation_id,
                                                    const std::string& space_id, files::ContentAccess kind) override {
    return access_space(caller, organisation_id, space_id, kind);
  }

  files::FileResult<bool> reached_through(const files::SpaceAccess&, const std::string&, const std::string&) override {
    return false;
  }

  files::FileResult<std::optional<store::WorkspaceRecord>> live_space(const std::string& organisation_id,
                                                                      const std::string& space_id) override {
    auto live = domain::get_live_space(*spaces_, organisation_id, space_id);
    if (!live) return fail(file_error_of(live.error()));
    return std::move(*live);
  }

  files::FileResult<std::vector<files::ExposedItem>> exposed_items(const files::SpaceAccess&,
                                                                   const std::string&) override {
    return std::vector<files::ExposedItem>();
  }

 private:
  std::shared_ptr<const domain::SpaceServices> spaces_;
};

}  // namespace

std::shared_ptr<files::SpaceGuard> domain_file_space_guard(std::shared_ptr<const domain::SpaceServices> spaces) {
  return std::make_shared<DomainFileSpaceGuard>(std::move(spaces));
}

}  // namespace ruk::local
