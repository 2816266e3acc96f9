// Stored bytes and versions per space: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

struct StorageUsage {
  std::string workspace_id;
  std::int64_t bytes = 0;
  std::int64_t versions = 0;
  friend bool operator==(const StorageUsage&, const StorageUsage&) = default;
};

class StorageUsageStore {
 public:
  virtual ~StorageUsageStore() = default;

  // Adds the deltas to the space's counters (created at 0); nothing keeps them from going negative.
  [[nodiscard]] virtual StoreResult<void> add_storage_usage(const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            std::int64_t bytes_delta, std::int64_t versions_delta) = 0;
  // The spaces that were given a delta, by space id.
  [[nodiscard]] virtual StoreResult<std::vector<StorageUsage>> list_storage_usage(
      const std::string& organisation_id) = 0;
};

}  // namespace ruk::store
