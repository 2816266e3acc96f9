// What the store contract suites run against: a bundle of stores and the clock they read.
// A harness factory makes one fresh, empty store per test; each store implementation provides one.
#pragma once

#include <memory>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::store::testing {

struct StoreHarness {
  virtual ~StoreHarness() = default;
  Stores stores;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

}  // namespace ruk::store::testing
