// The purge of a deleted space whose restore window has passed: in a fixed order it removes every
// record, file, blob and link of the space (share spaces first purged whole), members last, so
// that the caller can delete the space record itself. It keeps no progress: every step lists
// what is left of its kind, so a purge that stopped is resumed by running it again. It never
// touches another space's data. Runs on the sweeper's thread; no lock is held across calls.
#pragma once

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

inline constexpr std::uint32_t kPurgePage = 200;

// The space as stored, with its deletion. 409 "shared_import" for a space that became a shared
// import space (nothing is removed then); the first failing step's error otherwise, 500
// "internal" while a conversation of the space is still answering.
[[nodiscard]] SpaceResult<void> purge_workspace(const SpaceServices& services, const store::WorkspaceRecord& space);

}  // namespace ruk::domain
