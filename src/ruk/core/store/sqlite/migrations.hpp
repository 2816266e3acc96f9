// The schema of ruk.sqlite3: nine migration scripts (embedded at build time) and the runner that
// brings a database forward to the version this build knows, one script per transaction.
// Call before the store uses the connection; not thread-safe on its own.
#pragma once

#include <span>
#include <string_view>

#include "ruk/core/store/sqlite/connection.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store::sqlite {

inline constexpr int kSchemaVersion = 9;

struct Migration {
  int number;  // the user_version once it is applied
  std::string_view name;
  std::string_view sql;
};

// The embedded scripts in order, numbered 1 to kSchemaVersion.
[[nodiscard]] std::span<const Migration> migration_scripts();

// The database's PRAGMA user_version.
[[nodiscard]] StoreResult<int> schema_version(Connection& conn);

// Refuses a negative version or one newer than the scripts know, touching nothing; otherwise
// applies each missing script in order inside "BEGIN EXCLUSIVE" ... "COMMIT", setting
// user_version with it. The version is read again under each exclusive lock, so openers racing on
// one file never run a script twice. A failing script is rolled back; scripts committed before it
// stay. A database still busy past its time-out fails as transient.
[[nodiscard]] StoreResult<void> migrate(Connection& conn, std::span<const Migration> scripts = migration_scripts());

}  // namespace ruk::store::sqlite
