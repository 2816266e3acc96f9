#include "ruk/core/store/transient_retry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ruk::store {
namespace {

using namespace std::chrono_literals;
using Read = StoreResult<int>;

struct FakeTime {
  std::chrono::steady_clock::time_point t{};
  std::vector<std::chrono::milliseconds> waits;
  RetryClock clock() {
    return RetryClock{[this] { return t; },
                      [this](std::chrono::milliseconds d) {
                        waits.push_back(d);
                        t += d;
                      }};
  }
};

TEST(TransientRetry, WaitsHundredThenFourHundredAndStops) {
  FakeTime time;
  int calls = 0;
  auto r = read_with_transient_retry([&]() -> Read {
    ++calls;
    return fail(StoreError::transient("busy"));
  }, time.clock());
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(time.waits, (std::vector<std::chrono::milliseconds>{100ms, 400ms}));
}

TEST(TransientRetry, OnlyTransientFailuresAreRepeated) {
  FakeTime time;
  int calls = 0;
  auto r = read_with_transient_retry([&]() -> Read {
    ++calls;
    return fail(StoreError::backend("disk"));
  }, time.clock());
  EXPECT_EQ(calls, 1);
  int tries = 0;
  auto ok = read_with_transient_retry([&]() -> Read {
    return ++tries < 2 ? Read(fail(StoreError::transient("busy"))) : Read(7);
  }, time.clock());
  EXPECT_EQ(*ok, 7);
}

TEST(TransientRetry, NeverWaitsPastTwoSeconds) {
  FakeTime time;
  int calls = 0;
  auto r = read_with_transient_retry([&]() -> Read {
    ++calls;
    time.t += 1900ms;  // a slow first read: 1.9 s + 100 ms reaches the bound
    return fail(StoreError::transient("busy"));
  }, time.clock());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(time.waits.empty());
}

}  // namespace
}  // namespace ruk::store
