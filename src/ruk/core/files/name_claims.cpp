#include "ruk/core/files/name_claims.hpp"

#include "ruk/core/files/names.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

void NameClaimHold::release() {
  if (auto* service = std::exchange(service_, nullptr)) (void)service->files().release_name(claim_);
}

FileResult<NameClaimOutcome> try_claim_name(const FileService& service, store::NameClaim claim) {
  auto holder = RUK_TRY(from_store(service.files().claim_name(claim)));
  NameClaimOutcome outcome;
  if (holder) {
    outcome.holder = std::move(holder);
  } else {
    outcome.hold.emplace(service, std::move(claim));
  }
  return outcome;
}

FileResult<store::NameClaim> claim_entry_name(const FileService& service, const std::string& organisation_id,
                                              const std::string& space_id, const std::string& parent_id,
                                              const std::string& new_name, const std::string& entry_id,
                                              store::EntryKind kind) {
  store::NameClaim claim{organisation_id, space_id, parent_id, name_key_of(new_name), entry_id, kind};
  auto holder = RUK_TRY(from_store(service.files().claim_name(claim)));
  if (holder) return fail(name_taken_error(holder->first));
  return claim;
}

FileResult<void> refuse_move_into_drive(const FileService& service, const std::string& organisation_id,
                                        const std::string& space_id, const std::optional<std::string>& new_parent_id) {
  if (!new_parent_id) return {};
  auto mount = service.drives->drive_mount_of(organisation_id, space_id, *new_parent_id);
  if (!mount) return fail(FileError::not_found("folder"));
  if (*mount) return fail(unsupported_by_source_error((*mount)->provider, "moving Ruk entries into a connected drive"));
  return {};
}

}  // namespace ruk::files
