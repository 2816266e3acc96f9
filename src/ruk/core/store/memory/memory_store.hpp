// The in-memory store: one lock over the state of every area, the one outbox and the fault table,
// handed out as the whole Stores bundle. Each area's state is its own type, made empty when the
// area is first asked for; an area's store class reaches it only through an Area handle, which
// gives it under the lock. Every operation takes the lock once, does all its work without waiting
// or calling out, and releases it; callers may use any entry from any thread.
#pragma once

#include <cassert>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/memory/fault_table.hpp"
#include "ruk/core/store/memory/state/outbox_state.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::store::memory {

// Where the store reads time: the UTC clock (lease expiry, notification and gate expiry) and a
// monotonic clock (presence). Tests inject manual clocks.
struct MemoryClocks {
  std::shared_ptr<const Clock> utc;
  std::shared_ptr<const Clock> monotonic;
  [[nodiscard]] static MemoryClocks system();
};

class MemoryStore;

// The store as seen from inside its critical section: what every operation shares besides its
// own area's state. Only the store makes one, while it holds the lock; so a helper that takes a
// LockedStore& can only run under the lock.
class LockedStore {
 public:
  LockedStore(const LockedStore&) = delete;
  LockedStore& operator=(const LockedStore&) = delete;

  // Records a change's events with it, after the change succeeded: stores each carried e-mail's
  // sealed text under its id (replacing), then appends every event, unpublished, to the end of
  // the outbox. Nothing is de-duplicated.
  void append_outbox(std::span<const OutboxEvent> events);
  // As append_outbox, for the events whose id is not in the outbox yet: finishing a step that was
  // cut short records each of its events once.
  void append_new_outbox(std::span<const OutboxEvent> events);

  [[nodiscard]] OutboxState& outbox() { return outbox_; }
  [[nodiscard]] FaultTable& faults() { return faults_; }

 private:
  friend class MemoryStore;
  template <class State>
  friend class Area;
  LockedStore(const MemoryStore& store, OutboxState& outbox, FaultTable& faults)
      : store_(store), outbox_(outbox), faults_(faults) {}

  const MemoryStore& store_;  // whose lock is held
  OutboxState& outbox_;
  FaultTable& faults_;
};

// One area's state in one store. Copies share the state; the handle keeps the store alive.
template <class State>
class Area {
 public:
  // Runs `work` on the state under the store's lock: work(State&, LockedStore&), or work(State&)
  // when it needs nothing else. `work` must not wait nor call another operation.
  template <class F>
  decltype(auto) locked(F&& work) const;

  // The state inside a critical section already entered: how an operation of one area reaches the
  // state of another, in the same critical section.
  [[nodiscard]] State& in([[maybe_unused]] LockedStore& held) const {
    assert(&held.store_ == store_.get() && "the lock held is another store's");
    return *state_;
  }

  [[nodiscard]] MemoryStore& store() const { return *store_; }

 private:
  friend class MemoryStore;
  Area(std::shared_ptr<MemoryStore> store, State* state) : store_(std::move(store)), state_(state) {}

  std::shared_ptr<MemoryStore> store_;
  State* state_;
};

class MemoryStore : public std::enable_shared_from_this<MemoryStore> {
 public:
  // An empty store; hold it by the returned handle.
  [[nodiscard]] static std::shared_ptr<MemoryStore> create(MemoryClocks clocks = MemoryClocks::system());
  // A new empty store's whole bundle.
  [[nodiscard]] static Stores new_stores(MemoryClocks clocks = MemoryClocks::system());

  // Held by a shared_ptr (create, or make_shared): areas and bundles hold the store.
  explicit MemoryStore(MemoryClocks clocks) : clocks_(std::move(clocks)) {}
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  // Every interface of the bundle, in its fixed order, each a view of this store.
  [[nodiscard]] Stores stores();

  // The state of one area, made empty when first asked for; the same state on every call.
  template <class State>
  [[nodiscard]] Area<State> area();

  // Runs `work` with the lock held. `work` must not wait nor call another operation.
  template <class F>
  decltype(auto) locked(F&& work) {
    std::lock_guard guard(mutex_);
    LockedStore held(*this, outbox_, faults_);
    return std::forward<F>(work)(held);
  }

  // Tests only: arm or read the fault table under the lock.
  template <class F>
  decltype(auto) with_faults_for_testing(F&& work) {
    std::lock_guard guard(mutex_);
    return std::forward<F>(work)(faults_);
  }

  [[nodiscard]] Instant now_utc() const { return clocks_.utc->now(); }
  [[nodiscard]] Instant now_monotonic() const { return clocks_.monotonic->now(); }

 private:
  struct AreaSlot {
    virtual ~AreaSlot() = default;
  };
  template <class State>
  struct AreaOf final : AreaSlot {
    State state;
  };

  std::mutex mutex_;
  // Guarded by mutex_.
  OutboxState outbox_;
  FaultTable faults_;
  std::unordered_map<std::type_index, std::unique_ptr<AreaSlot>> areas_;
  MemoryClocks clocks_;
};

template <class State>
Area<State> MemoryStore::area() {
  std::lock_guard guard(mutex_);
  auto& slot = areas_[std::type_index(typeid(State))];
  if (!slot) slot = std::make_unique<AreaOf<State>>();
  return Area<State>(shared_from_this(), &static_cast<AreaOf<State>&>(*slot).state);
}

template <class State>
template <class F>
decltype(auto) Area<State>::locked(F&& work) const {
  return store_->locked([&](LockedStore& held) -> decltype(auto) {
    if constexpr (std::is_invocable_v<F, State&, LockedStore&>)
      return std::forward<F>(work)(*state_, held);
    else
      return std::forward<F>(work)(*state_);
  });
}

}  // namespace ruk::store::memory
