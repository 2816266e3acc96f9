// Stored bytes and versions per space: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ruk/core/store/records/listing_key.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

class StorageUsageStore {
 public:
  virtual ~StorageUsageStore() = default;

  // Adds the deltas to the space's counters (created at 0); nothing keeps them from going negative.
  [[nodiscard]] virtual StoreResult<void> add_storage_usage(const std::string& /*organisation_id*/,
                                                            const std::string& /*workspace_id*/,
                                                            std::int64_t /*bytes_delta*/, std::int64_t /*versions_delta*/) {
    return fail(unsupported_operation("add_storage_usage"));
  }
  // The spaces that were given a delta, by space id.
  [[nodiscard]] virtual StoreResult<std::vector<StorageUsageEntry>> list_storage_usage(
      const std::string& /*organisation_id*/) {
    return fail(unsupported_operation("list_storage_usage"));
  }
};

}  // namespace ruk::store
