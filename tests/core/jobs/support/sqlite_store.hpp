// The SQLite store in a private temporary directory, for tests and benchmarks of the job queue.
#pragma once

#include <memory>

#include "core/store/temp_dir.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace ruk::jobs::testing {

class TempSqliteStore {
 public:
  explicit TempSqliteStore(std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>())
      : store_(std::make_shared<store::sqlite::SqliteStore>(
            store::sqlite::open_local_database(dir_.path() / store::sqlite::kDatabaseFileName).value(), std::move(clock))) {}

  [[nodiscard]] const std::shared_ptr<store::sqlite::SqliteStore>& store() const { return store_; }

 private:
  store::testing::TempDir dir_;  // declared first: removed after the store is closed
  std::shared_ptr<store::sqlite::SqliteStore> store_;
};

}  // namespace ruk::jobs::testing
