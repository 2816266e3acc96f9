// What the last run left unfinished, settled before any request is served: expired rows purged,
// open jobs settled (agent turns failed, running jobs queued again), stale file-tree reservations
// released, file contents no version names deleted, and conversation participants backfilled.
// Needs the SQLite store; runs once at start, from one thread, before any background task.
#pragma once

#include <memory>

#include "ruk/base/result.hpp"
#include "ruk/local/start_error.hpp"

namespace ruk::blob {
class FsBlobStore;
}
namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::store::sqlite {
class SqliteStore;
}

namespace ruk::local {

class ParticipantBackfill;

struct RepairTargets {
  std::shared_ptr<store::sqlite::SqliteStore> sqlite;
  const jobs::JobQueue* jobs = nullptr;
  std::shared_ptr<blob::FsBlobStore> blobs;
  std::shared_ptr<ParticipantBackfill> backfill;
};

[[nodiscard]] Result<void, StartError> run_startup_repairs(const RepairTargets& targets);

// Deletes the blobs of the form orgs/{organisation}/files/... that no file version names; keys of
// any other form are left alone. Answers how many were deleted.
[[nodiscard]] Result<std::uint64_t, StartError> delete_orphaned_file_blobs(store::sqlite::SqliteStore& sqlite,
                                                                          blob::FsBlobStore& blobs);

}  // namespace ruk::local
