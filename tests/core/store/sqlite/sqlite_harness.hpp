// The SQLite store under test: a fresh ruk.sqlite3 in a temporary directory per test.
#pragma once

#include <memory>

#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "store_harness.hpp"
#include "temp_dir.hpp"

namespace ruk::store::testing {

struct SqliteHarness : StoreHarness {
  TempDir dir;
  std::shared_ptr<sqlite::SqliteStore> store;
};

struct SqliteFactory {
  static std::unique_ptr<SqliteHarness> make() {
    auto h = std::make_unique<SqliteHarness>();
    auto conn = sqlite::open_local_database(h->dir.path() / sqlite::kDatabaseFileName);
    if (!conn) throw std::runtime_error(conn.error().text());
    // Test databases need no durability across power loss; skipping the sync per commit keeps
    // the suites fast. The opening itself is checked for FULL in the database tests.
    if (!(*conn)->exec_script("PRAGMA synchronous = OFF")) throw std::runtime_error("synchronous");
    h->store = std::make_shared<sqlite::SqliteStore>(std::move(*conn), h->clock);
    sqlite::assign_sqlite_stores(h->stores, h->store);
    return h;
  }
};

}  // namespace ruk::store::testing
