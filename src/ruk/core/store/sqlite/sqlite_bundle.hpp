// The SQLite store assembled: one database (connection, lock, statement cache) shared by one object
// per area, handed out as the 27 places of the Stores bundle that the SQLite store serves, and the
// expiry sweep over the whole file. Built once at start; safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "ruk/base/time.hpp"
#include "ruk/core/store/sqlite/connection.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteStore {
 public:
  // Takes a connection opened and migrated by open_local_database(). The clock gives "now" for expiry.
  SqliteStore(std::unique_ptr<Connection> conn, std::shared_ptr<const Clock> clock);

  // The bundle with the places this store serves filled and the others empty. The areas share the
  // database and keep it open for as long as any of them is held.
  [[nodiscard]] const Stores& stores() const { return stores_; }
  [[nodiscard]] SqliteDatabase& database() const { return *database_; }

  // Deletes the expired rows of the eleven tables with an expiry in one transaction; answers how
  // many rows went.
  [[nodiscard]] StoreResult<std::uint64_t> sweep_expired_rows();

 private:
  std::shared_ptr<SqliteDatabase> database_;
  Stores stores_;
};

// Fills the 27 places of the bundle that the SQLite store serves; leaves the others as they are.
void assign_sqlite_stores(Stores& stores, const std::shared_ptr<SqliteStore>& store);

}  // namespace ruk::store::sqlite
