// The in-memory store: one state behind one mutex, handed out as the whole Stores bundle, every
// entry a view of the same store. Every operation takes the mutex once, does all its work without
// waiting or calling out, and releases it; callers may use any entry from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/memory/memory_state.hpp"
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

class MemoryStore : public std::enable_shared_from_this<MemoryStore> {
 public:
  // An empty store; hold it by the returned handle.
  [[nodiscard]] static std::shared_ptr<MemoryStore> create(MemoryClocks clocks = MemoryClocks::system());
  // A new empty store's whole bundle.
  [[nodiscard]] static Stores new_stores(MemoryClocks clocks = MemoryClocks::system());

  // Every interface of the bundle, in its fixed order, each a view of this store.
  [[nodiscard]] Stores stores();

  // Runs `work` on the state under the mutex. `work` must not wait nor call another operation.
  template <class F>
  decltype(auto) locked(F&& work) {
    std::lock_guard guard(mutex_);
    return std::forward<F>(work)(state_);
  }

  // Tests only: arm or read the fault switches under the mutex.
  template <class F>
  decltype(auto) with_faults_for_testing(F&& work) {
    std::lock_guard guard(mutex_);
    return std::forward<F>(work)(state_.faults);
  }

  [[nodiscard]] Instant now_utc() const { return clocks_.utc->now(); }
  [[nodiscard]] Instant now_monotonic() const { return clocks_.monotonic->now(); }

  explicit MemoryStore(MemoryClocks clocks) : clocks_(std::move(clocks)) {}

 private:
  std::mutex mutex_;
  MemoryState state_;
  MemoryClocks clocks_;
};

// Records a change's events with it, inside the change's critical section and after the change
// succeeded: stores each carried e-mail's sealed text under its id (replacing), then appends every
// event, unpublished, to the end of the outbox. Nothing is de-duplicated.
void memory_append_outbox(MemoryState& state, std::span<const OutboxEvent> events);

}  // namespace ruk::store::memory

namespace ruk::store::memory {

// As memory_append_outbox, for the events whose id is not in the outbox yet: finishing a step that
// was cut short records each of its events once.
void memory_append_new_outbox(MemoryState& state, std::span<const OutboxEvent> events);

}  // namespace ruk::store::memory
