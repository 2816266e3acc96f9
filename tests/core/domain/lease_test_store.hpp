// The memory store's lease store on a manual clock, wrapped so that tests can make every call
// fail as a busy store and count the acquisitions.
#pragma once

#include <atomic>
#include <memory>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::domain::testing {

class FaultyLeaseStore final : public store::LeaseStore {
 public:
  FaultyLeaseStore() : clock(std::make_shared<ManualClock>()) {
    store::memory::MemoryClocks clocks{clock, clock};
    inner = store::memory::MemoryStore::new_stores(clocks).lease_store;
  }

  store::StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder, store::Ttl ttl) override {
    acquire_calls.fetch_add(1);
    if (failing.load()) return fail(store::StoreError::transient("store unavailable"));
    return inner->acquire_lease(name, holder, ttl);
  }
  store::StoreResult<void> release_lease(const std::string& name, const std::string& holder) override {
    if (failing.load()) return fail(store::StoreError::transient("store unavailable"));
    return inner->release_lease(name, holder);
  }

  // Whether someone else could take the name now.
  bool is_free(const std::string& name) {
    auto probe = inner->acquire_lease(name, "probe", std::chrono::nanoseconds(1));
    if (probe && *probe) {
      (void)inner->release_lease(name, "probe");
      return true;
    }
    return false;
  }
  // Lets the lease run out and hands it to another holder, as another process would.
  void steal(const std::string& name, std::chrono::nanoseconds ttl) {
    clock->advance(ttl + std::chrono::seconds(1));
    (void)inner->acquire_lease(name, "thief", std::chrono::hours(1));
  }

  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<store::LeaseStore> inner;
  std::atomic<bool> failing{false};
  std::atomic<int> acquire_calls{0};
};

}  // namespace ruk::domain::testing
