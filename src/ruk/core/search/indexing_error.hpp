// Why keeping an index failed: the index itself, a store read, a folder chain too deep, or the
// job queue. A value type.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/core/store/store_error.hpp"
#include "ruk/index/index_error.hpp"

namespace ruk::search {

struct IndexingError {
  enum class Kind : std::uint8_t { kIndex, kStore, kFolderChain, kQueue };
  Kind kind = Kind::kIndex;
  std::string message;
  bool transient = false;  // a busy store: worth another try soon

  [[nodiscard]] static IndexingError of(const index::IndexError& error) { return {Kind::kIndex, error.message()}; }
  [[nodiscard]] static IndexingError of(const store::StoreError& error) {
    return {Kind::kStore, error.message(), error.is_transient()};
  }
};

}  // namespace ruk::search
