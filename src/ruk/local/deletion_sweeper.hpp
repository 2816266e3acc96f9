// The periodic sweeper of the Local organisation: once a day (on the monotonic clock, so time
// asleep does not count; the first pass at once) it purges expired rows, marks and announces
// deletions not yet recorded, runs the deletion work of deleted spaces still waiting for their
// purge time, and purges those whose time has come, deleting their records last. Failures are
// dropped; the next pass retries. One thread runs it; a pass that has begun runs to its end.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "ruk/base/time.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::store::sqlite {
class SqliteStore;
}

namespace ruk::local {

class SpaceDeletion;

class DeletionSweeper {
 public:
  DeletionSweeper(store::Stores stores, std::shared_ptr<store::sqlite::SqliteStore> sqlite,
                  std::shared_ptr<SpaceDeletion> deletion, std::shared_ptr<const Clock> clock)
      : stores_(std::move(stores)), sqlite_(std::move(sqlite)), deletion_(std::move(deletion)), clock_(std::move(clock)) {}

  // Passes every `period` until `stop` fires while waiting.
  void run(std::stop_token stop, std::chrono::nanoseconds period = std::chrono::hours(24));
  void run_pass();

 private:
  void mark_unrecorded_deletions();
  void work_on_deleted_spaces(Instant now);
  void purge_due_space(const std::string& organisation_id, const std::string& workspace_id, Instant now);

  store::Stores stores_;
  std::shared_ptr<store::sqlite::SqliteStore> sqlite_;
  std::shared_ptr<SpaceDeletion> deletion_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ruk::local
