#include "ruk/local/local_stores.hpp"

#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace ruk::local {

Result<LocalStores, StartError> open_local_stores(const std::optional<std::filesystem::path>& data_dir,
                                                  std::shared_ptr<const Clock> clock) {
  LocalStores stores;
  stores.memory = store::memory::MemoryStore::create();
  stores.bundle = store::memory::memory_bundle(stores.memory);
  if (data_dir) {
    auto connection = store::sqlite::open_local_database(*data_dir / store::sqlite::kDatabaseFileName);
    if (!connection) return fail(StartError{connection.error().message(), {}});
    stores.sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*connection), std::move(clock));
    store::sqlite::assign_sqlite_stores(stores.bundle, stores.sqlite);
  }
  // The packages live in a memory store of their own, sharing nothing with the main one.
  stores.bundle.package_store = store::memory::memory_bundle(store::memory::MemoryStore::create()).package_store;
  return stores;
}

}  // namespace ruk::local
