// A fresh memory store per test with manual UTC and monotonic clocks, and its bundle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory::testing {

class MemoryStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> utc = std::make_shared<ManualClock>();
  std::shared_ptr<ManualClock> monotonic = std::make_shared<ManualClock>(Instant::from_unix_seconds(1000));
  std::shared_ptr<MemoryStore> store = MemoryStore::create(MemoryClocks{utc, monotonic});
  Stores stores = store->stores();

  // The ids of the outbox's events, in the order they were appended.
  std::vector<std::string> outbox_ids() {
    return store->locked([](LockedStore& held) {
      std::vector<std::string> ids;
      for (const auto& entry : held.outbox().events) ids.push_back(entry.event.id);
      return ids;
    });
  }
  // Runs `work` on an area's state under the store's lock: how tests reach switches and maps that
  // no operation of the interface writes.
  template <class State, class F>
  decltype(auto) with_state(F&& work) {
    return store->area<State>().locked(std::forward<F>(work));
  }
};

// A change's events, one per id.
inline std::vector<OutboxEvent> events(std::initializer_list<const char*> ids) {
  std::vector<OutboxEvent> out;
  for (const char* id : ids) {
    OutboxEvent e;
    e.id = id;
    e.subject = "test.changed";
    out.push_back(e);
  }
  return out;
}

inline Instant at_ms(std::int64_t ms) { return Instant::from_unix_millis(ms); }
inline Instant at_ns(std::int64_t ns) { return Instant::from_unix_nanos(ns); }

}  // namespace ruk::store::memory::testing
