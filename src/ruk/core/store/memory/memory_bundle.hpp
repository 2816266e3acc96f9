// Builds the Stores bundle of one memory store: every entry a view of the same store, in the
// bundle's fixed order.
#pragma once

#include <memory>

#include "ruk/core/store/stores.hpp"

namespace ruk::store::memory {

class MemoryStore;

[[nodiscard]] Stores memory_bundle(const std::shared_ptr<MemoryStore>& store);

}  // namespace ruk::store::memory
