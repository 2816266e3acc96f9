// A fresh memory store per test with manual UTC and monotonic clocks, and its bundle.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory::testing {

class MemoryStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> utc = std::make_shared<ManualClock>();
  std::shared_ptr<ManualClock> monotonic = std::make_shared<ManualClock>(Instant::from_unix_seconds(1000));
  std::shared_ptr<MemoryStore> store = MemoryStore::create(MemoryClocks{utc, monotonic});
  Stores stores = store->stores();
};

inline Instant at_ms(std::int64_t ms) { return Instant::from_unix_millis(ms); }

}  // namespace ruk::store::memory::testing
