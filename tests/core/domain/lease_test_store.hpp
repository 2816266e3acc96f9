// A lease store for the lease tests that follows the LeaseStore contract (one critical section per
// call, expiry by the store's clock), with a switch that makes every call fail as a busy store.
// It stands in until the real stores land on this branch.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::domain::testing {

class ContractLeaseStore final : public store::LeaseStore {
 public:
  store::StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder, store::Ttl ttl) override {
    if (failing.load()) return fail(store::StoreError::transient("store unavailable"));
    std::lock_guard lock(mutex_);
    ++acquire_calls;
    Instant now = ruk::now();
    auto it = leases_.find(name);
    if (it != leases_.end() && it->second.first != holder && it->second.second > now) return false;
    leases_[name] = {holder, store::expiry_after(now, ttl)};
    return true;
  }
  store::StoreResult<void> release_lease(const std::string& name, const std::string& holder) override {
    if (failing.load()) return fail(store::StoreError::transient("store unavailable"));
    std::lock_guard lock(mutex_);
    auto it = leases_.find(name);
    if (it != leases_.end() && it->second.first == holder) leases_.erase(it);
    return {};
  }
  std::optional<std::string> holder_of(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = leases_.find(name);
    if (it == leases_.end()) return std::nullopt;
    return it->second.first;
  }
  // Hands the lease to someone else, as another process would after an expiry.
  void steal(const std::string& name) {
    std::lock_guard lock(mutex_);
    leases_[name] = {"thief", store::expiry_after(ruk::now(), std::chrono::hours(1))};
  }

  std::atomic<bool> failing{false};
  int acquire_calls = 0;

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, Instant>> leases_;
};

}  // namespace ruk::domain::testing
