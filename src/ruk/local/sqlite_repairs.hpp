// Start-up repairs that read and clean the SQLite store's file-tree reservations directly: name
// claims whose entry is gone, moved or renamed, version claims no stored version matches, and the
// object keys file versions still name. Called at start before any request or background task.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store::sqlite {
class SqliteStore;
}

namespace ruk::local {

struct ReleasedClaims {
  std::uint64_t names = 0;
  std::uint64_t versions = 0;
};

// In one transaction: deletes the name claims whose entry does not exist, cannot be read, sits in
// another folder or has another name key, and the version claims of versions never committed.
[[nodiscard]] store::StoreResult<ReleasedClaims> release_stale_claims(store::sqlite::SqliteStore& store);

// Every object key that a stored file version names.
[[nodiscard]] store::StoreResult<std::unordered_set<std::string>> list_object_keys(store::sqlite::SqliteStore& store);

}  // namespace ruk::local
