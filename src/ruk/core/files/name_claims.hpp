// Reserving an entry's name in its folder: a held claim that is given back unless the write that
// took it commits, the claim of a new (parent, name) for a rename or move, and the refusal to
// move entries into a connected drive. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"

namespace ruk::files {

// A name claim held by a write in progress: released when the hold ends, unless kept.
class NameClaimHold {
 public:
  NameClaimHold(const FileService& service, store::NameClaim claim) : service_(&service), claim_(std::move(claim)) {}
  NameClaimHold(NameClaimHold&& other) noexcept
      : service_(std::exchange(other.service_, nullptr)), claim_(std::move(other.claim_)) {}
  NameClaimHold& operator=(NameClaimHold&& other) noexcept {
    if (this != &other) {
      release();
      service_ = std::exchange(other.service_, nullptr);
      claim_ = std::move(other.claim_);
    }
    return *this;
  }
  NameClaimHold(const NameClaimHold&) = delete;
  NameClaimHold& operator=(const NameClaimHold&) = delete;
  ~NameClaimHold() { release(); }

  // The write committed: the claim stays with its entry.
  void keep() { service_ = nullptr; }
  // Gives the claim back now (a failed release waits for the start-up repairs).
  void release();
  [[nodiscard]] const store::NameClaim& claim() const { return claim_; }

 private:
  const FileService* service_;  // null once kept or released
  store::NameClaim claim_;
};

// What claim_name found: the hold of the name, or the entry that holds it.
struct NameClaimOutcome {
  std::optional<NameClaimHold> hold;
  std::optional<std::pair<std::string, store::EntryKind>> holder;
};
[[nodiscard]] FileResult<NameClaimOutcome> try_claim_name(const FileService& service, store::NameClaim claim);

// The claim of the new (parent, name) of an entry being renamed or moved; 409 "name_taken" when
// another entry holds it. The caller releases the claim when its change fails.
[[nodiscard]] FileResult<store::NameClaim> claim_entry_name(const FileService& service,
                                                            const std::string& organisation_id,
                                                            const std::string& space_id, const std::string& parent_id,
                                                            const std::string& new_name, const std::string& entry_id,
                                                            store::EntryKind kind);

// 422 "unsupported_by_source" when the new parent is a folder of a connected drive; 404
// "not_found" for "folder" when the connectors cannot tell.
[[nodiscard]] FileResult<void> refuse_move_into_drive(const FileService& service, const std::string& organisation_id,
                                                      const std::string& space_id,
                                                      const std::optional<std::string>& new_parent_id);

}  // namespace ruk::files
