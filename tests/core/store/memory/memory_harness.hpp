// The memory store under the shared contract suites: a fresh store per test whose UTC and
// monotonic clocks are the harness's manual clock.
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "store_harness.hpp"

namespace ruk::store::testing {

struct MemoryHarness : StoreHarness {
  std::shared_ptr<memory::MemoryStore> store;
};

struct MemoryFactory {
  static std::unique_ptr<MemoryHarness> make() {
    auto h = std::make_unique<MemoryHarness>();
    h->store = memory::MemoryStore::create(memory::MemoryClocks{h->clock, h->clock});
    h->stores = h->store->stores();
    return h;
  }
};

}  // namespace ruk::store::testing
