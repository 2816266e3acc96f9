// Rows read by the name search of a file tree and by the storage-usage listing. Value types.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/core/store/records/entry_kind.hpp"

namespace ruk::store {

struct ListingKey {
  std::string name_key;
  std::string id;
  EntryKind kind = EntryKind::kFolder;
  friend bool operator==(const ListingKey&, const ListingKey&) = default;
};

struct StorageUsageEntry {
  std::string workspace_id;
  std::int64_t bytes = 0;
  std::int64_t versions = 0;
  friend bool operator==(const StorageUsageEntry&, const StorageUsageEntry&) = default;
};

}  // namespace ruk::store
