#include "ruk/core/domain/leases.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/log.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/base/time.hpp"

namespace ruk::domain {

HeldLease::HeldLease(std::shared_ptr<store::LeaseStore> store, std::string name, std::string holder,
                     std::chrono::nanoseconds ttl)
    : store_(std::move(store)), name_(std::move(name)), holder_(std::move(holder)), ttl_(ttl) {}

HeldLease::HeldLease(HeldLease&& other) noexcept
    : store_(std::move(other.store_)),
      name_(std::move(other.name_)),
      holder_(std::move(other.holder_)),
      ttl_(other.ttl_),
      released_(std::exchange(other.released_, true)) {}

HeldLease::~HeldLease() {
  if (!released_) release();
}

void HeldLease::release() {
  released_ = true;
  if (!store_) return;
  (void)store_->release_lease(name_, holder_);  // an unreleased lease runs out at its expiry
}

store::StoreResult<void> HeldLease::release_checked() {
  released_ = true;
  if (!store_) return {};
  return store_->release_lease(name_, holder_);
}

store::StoreResult<std::optional<HeldLease>> try_acquire_lease(std::shared_ptr<store::LeaseStore> store,
                                                               const std::string& name, std::chrono::nanoseconds ttl) {
  std::string holder = new_uuid_v4_string();
  auto granted = store->acquire_lease(name, holder, ttl);
  if (!granted) return fail(std::move(granted).error());
  if (!*granted) return std::optional<HeldLease>();
  return std::optional<HeldLease>(std::in_place, std::move(store), name, std::move(holder), ttl);
}

store::StoreResult<std::optional<HeldLease>> acquire_lease_with_retry(std::shared_ptr<store::LeaseStore> store,
                                                                      const std::string& name,
                                                                      std::chrono::nanoseconds ttl, LeaseRetry retry,
                                                                      std::stop_token stop) {
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    auto acquired = try_acquire_lease(store, name, ttl);
    if (!acquired || *acquired) return acquired;
    if (!sleep_for(retry.pause, stop)) break;
  }
  return std::optional<HeldLease>();
}

LeaseKeeper::LeaseKeeper(const HeldLease& lease, std::stop_source work_stop)
    : work_stop_(std::move(work_stop)),
      thread_([this, store = lease.store(), name = lease.name(), holder = lease.holder(), ttl = lease.ttl()](
                  std::stop_token stop) { run(stop, store, name, holder, ttl); }) {}

LeaseKeeper::~LeaseKeeper() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::optional<LeaseLost> LeaseKeeper::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void LeaseKeeper::run(std::stop_token stop, std::shared_ptr<store::LeaseStore> store, std::string name,
                      std::string holder, std::chrono::nanoseconds ttl) {
  // A time to live too long for the clock saturates: such a lease is renewed never, not at once.
  const auto period = ttl / 3;
  auto tick = std::chrono::steady_clock::now();
  auto deadline = saturating_after(tick, ttl);  // the first tick comes at once, right after the grant
  auto lose = [&](std::string text) {
    spdlog::warn("{}", text);
    {
      std::lock_guard lock(mutex_);
      failure_ = LeaseLost{std::move(text)};
    }
    work_stop_.request_stop();
  };
  for (;;) {
    tick = saturating_after(tick, period);
    if (!sleep_for(tick - std::chrono::steady_clock::now(), stop)) return;
    auto renewed = store->acquire_lease(name, holder, ttl);
    if (renewed && *renewed) {
      deadline = saturating_after(tick, ttl);
      continue;
    }
    if (renewed) return lose("lost the " + name + " lease");
    if (std::chrono::steady_clock::now() >= deadline) {
      return lose("the " + name + " lease expired: " + renewed.error().message());
    }
  }
}

std::string login_config_lease_name(std::string_view organisation_id) {
  return "login_config:" + std::string(organisation_id);
}

}  // namespace ruk::domain
