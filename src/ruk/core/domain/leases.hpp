// Named leases: acquiring one with a fresh holder token (once, or with a bounded retry), keeping it
// alive from a keeper thread while the work runs, and releasing it. Losing the lease stops the
// work through its stop token. A HeldLease belongs to one piece of work; the keeper thread only
// renews and never touches the work's data.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "ruk/base/result.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::domain {

// Why a lease ended while its work ran: "lost the {name} lease" or "the {name} lease expired: ...".
struct LeaseLost {
  std::string text;
  friend bool operator==(const LeaseLost&, const LeaseLost&) = default;
};

class HeldLease {
 public:
  HeldLease(std::shared_ptr<store::LeaseStore> store, std::string name, std::string holder, std::chrono::nanoseconds ttl);
  // Releases the lease unless release() ran, so cancelled work and early returns free it too.
  ~HeldLease();
  HeldLease(HeldLease&& other) noexcept;
  HeldLease& operator=(HeldLease&&) = delete;
  HeldLease(const HeldLease&) = delete;
  HeldLease& operator=(const HeldLease&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& holder() const { return holder_; }
  [[nodiscard]] std::chrono::nanoseconds ttl() const { return ttl_; }
  [[nodiscard]] const std::shared_ptr<store::LeaseStore>& store() const { return store_; }

  // Asks the store to release the name for this holder and ignores its answer.
  void release();
  // As release, answering the store's outcome.
  [[nodiscard]] store::StoreResult<void> release_checked();

 private:
  std::shared_ptr<store::LeaseStore> store_;
  std::string name_;
  std::string holder_;
  std::chrono::nanoseconds ttl_;
  bool released_ = false;
};

[[nodiscard]] store::StoreResult<std::optional<HeldLease>> try_acquire_lease(std::shared_ptr<store::LeaseStore> store,
                                                                             const std::string& name,
                                                                             std::chrono::nanoseconds ttl);

struct LeaseRetry {
  int attempts = 50;
  std::chrono::milliseconds pause{100};
};

// Up to `attempts` tries, each with a new holder token, `pause` apart; the first store error ends it.
[[nodiscard]] store::StoreResult<std::optional<HeldLease>> acquire_lease_with_retry(
    std::shared_ptr<store::LeaseStore> store, const std::string& name, std::chrono::nanoseconds ttl,
    LeaseRetry retry = {}, std::stop_token stop = {});

// Renews a held lease every third of its time to live on a thread of its own. When the lease is
// lost, or expires while the store keeps failing, it records why and requests the work to stop.
class LeaseKeeper {
 public:
  LeaseKeeper(const HeldLease& lease, std::stop_source work_stop);
  ~LeaseKeeper();  // stops and joins the keeper thread
  LeaseKeeper(const LeaseKeeper&) = delete;
  LeaseKeeper& operator=(const LeaseKeeper&) = delete;

  [[nodiscard]] std::optional<LeaseLost> failure() const;

 private:
  void run(std::stop_token stop, std::shared_ptr<store::LeaseStore> store, std::string name, std::string holder,
           std::chrono::nanoseconds ttl);

  std::stop_source work_stop_;
  mutable std::mutex mutex_;
  std::optional<LeaseLost> failure_;
  std::jthread thread_;
};

// The outcome when the lease could not be had at all: nothing. A store error while acquiring, or
// a lease lost while the work ran, is the error; otherwise the work's own result.
using LeaseRunError = std::variant<store::StoreError, LeaseLost>;

template <class T>
using LeaseRunResult = Result<std::optional<T>, LeaseRunError>;

template <class T>
LeaseRunResult<T> run_with_held_lease(HeldLease lease, const std::function<T(std::stop_token)>& work) {
  std::stop_source work_stop;
  std::optional<T> outcome;
  std::optional<LeaseLost> lost;
  {
    LeaseKeeper keeper(lease, work_stop);
    outcome.emplace(work(work_stop.get_token()));
    lost = keeper.failure();
  }
  lease.release();
  if (lost) return fail(LeaseRunError(std::move(*lost)));
  return outcome;
}

template <class T>
LeaseRunResult<T> run_under_lease(std::shared_ptr<store::LeaseStore> store, const std::string& name,
                                  std::chrono::nanoseconds ttl, const std::function<T(std::stop_token)>& work,
                                  LeaseRetry retry = {}) {
  auto acquired = acquire_lease_with_retry(std::move(store), name, ttl, retry);
  if (!acquired) return fail(LeaseRunError(std::move(acquired).error()));
  if (!*acquired) return std::optional<T>();
  return run_with_held_lease<T>(std::move(**acquired), work);
}

template <class T>
LeaseRunResult<T> run_under_lease_once(std::shared_ptr<store::LeaseStore> store, const std::string& name,
                                       std::chrono::nanoseconds ttl, const std::function<T(std::stop_token)>& work) {
  auto acquired = try_acquire_lease(std::move(store), name, ttl);
  if (!acquired) return fail(LeaseRunError(std::move(acquired).error()));
  if (!*acquired) return std::optional<T>();
  return run_with_held_lease<T>(std::move(**acquired), work);
}

// Lease names of the operations that serialise through leases.
[[nodiscard]] std::string login_config_lease_name(std::string_view organisation_id);
inline constexpr std::chrono::seconds kLoginConfigLeaseTtl{60};
inline constexpr std::chrono::seconds kShareLinkLeaseTtl{60};
inline constexpr std::chrono::seconds kTeamsCatalogLeaseTtl{120};

}  // namespace ruk::domain
