// Builds the Stores bundle of one memory store: every entry a view of the same store, in the
// bundle's fixed order. Interfaces whose memory areas are built elsewhere are served by an empty
// view while they declare no operation, and left empty once they do.
#pragma once

#include <memory>

#include "ruk/core/store/stores.hpp"

namespace ruk::store::memory {

class MemoryStore;

[[nodiscard]] Stores memory_bundle(const std::shared_ptr<MemoryStore>& store);

}  // namespace ruk::store::memory
