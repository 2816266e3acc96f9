// Opening the Local organisation's database: `ruk.sqlite3` in the data directory, created private
// to the user, in WAL mode with full synchronous writes, migrated to the current schema.
// Call once at start, from one thread.
#pragma once

#include <filesystem>
#include <memory>

#include "ruk/core/store/sqlite/connection.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store::sqlite {

inline constexpr const char* kDatabaseFileName = "ruk.sqlite3";

// Opens (creating when missing) and configures the database at `path`, then applies the missing
// migrations. On every open the data directory (the path's parent) is created or tightened to 0700
// and the database with its -wal and -shm files to 0600. A database newer than this build is
// refused before anything is written.
[[nodiscard]] StoreResult<std::unique_ptr<Connection>> open_local_database(const std::filesystem::path& path);

}  // namespace ruk::store::sqlite
