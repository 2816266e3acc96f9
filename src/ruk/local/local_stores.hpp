// Which store serves each store interface of the Local organisation: with a data directory the 27
// durable areas come from the SQLite store and the rest from the main memory store; without one,
// all from the main memory store. The package store always comes from a second memory store of
// its own. Built once at start; the handles are shared and safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/local/start_error.hpp"

namespace ruk::store::memory {
class MemoryStore;
}
namespace ruk::store::sqlite {
class SqliteStore;
}

namespace ruk::local {

struct LocalStores {
  store::Stores bundle;
  std::shared_ptr<store::sqlite::SqliteStore> sqlite;  // none without a data directory
  std::shared_ptr<store::memory::MemoryStore> memory;  // the main memory store
};

// Opens and migrates `ruk.sqlite3` in the data directory when one is given.
[[nodiscard]] Result<LocalStores, StartError> open_local_stores(const std::optional<std::filesystem::path>& data_dir,
                                                                std::shared_ptr<const Clock> clock);

}  // namespace ruk::local
