// Leases: acquisition with and without retry, release, and the keeper thread that renews the
// lease and stops the work when the lease is lost or expires.
#include <gtest/gtest.h>

#include "lease_test_store.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/domain/leases.hpp"

namespace ruk::domain {
namespace {

using namespace std::chrono_literals;

TEST(Leases, AcquireReleaseAndExclusion) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  auto first = try_acquire_lease(store, "login_config:o1", 60s);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->holder().size(), 36u);
  EXPECT_EQ((*first)->holder()[14], '4');
  auto second = try_acquire_lease(store, "login_config:o1", 60s);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  HeldLease wrong(store, "login_config:o1", "someone-else", 60s);
  wrong.release();
  EXPECT_FALSE(store->is_free("login_config:o1")) << "a release with the wrong token leaves the lease";

  (*first)->release();
  EXPECT_TRUE(store->is_free("login_config:o1"));
  {
    auto dropped = try_acquire_lease(store, "share_link:x", 60s);
    ASSERT_TRUE(dropped && *dropped);
  }
  EXPECT_TRUE(store->is_free("share_link:x")) << "dropping a held lease releases it";
}

TEST(Leases, RetryGivesUpAndStoreErrorsEndIt) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  store->steal("share_link:l1", 60s);
  auto busy = acquire_lease_with_retry(store, "share_link:l1", 60s, LeaseRetry{5, 1ms});
  ASSERT_TRUE(busy);
  EXPECT_FALSE(*busy);
  EXPECT_EQ(store->acquire_calls.load(), 5);

  store->failing = true;
  auto failed = acquire_lease_with_retry(store, "share_link:l2", 60s, LeaseRetry{5, 1ms});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_transient());
}

TEST(Leases, WorkRunsUnderTheLeaseAndReleasesIt) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  auto result = run_under_lease<int>(store, "login_config:o1", 60s, [&](std::stop_token) {
    EXPECT_FALSE(store->is_free("login_config:o1"));
    return 7;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_TRUE(store->is_free("login_config:o1"));

  store->steal("login_config:o2", 60s);
  auto not_had = run_under_lease<int>(store, "login_config:o2", 60s, [](std::stop_token) { return 1; }, LeaseRetry{2, 1ms});
  ASSERT_TRUE(not_had);
  EXPECT_FALSE(*not_had);
}

TEST(Leases, LosingTheLeaseStopsSynchronousWork) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  auto result = run_under_lease_once<int>(store, "teams-catalog:t1", 150ms, [&](std::stop_token stop) {
    store->steal("teams-catalog:t1", 150ms);
    // Blocking work that only waits on its stop token: the keeper must end it.
    sleep_for(10s, stop);
    return 1;
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<LeaseLost>(result.error()).text, "lost the teams-catalog:t1 lease");
}

TEST(Leases, StoreFailuresAreToleratedUntilTheDeadline) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  const auto started = std::chrono::steady_clock::now();
  auto result = run_under_lease_once<int>(store, "share_link:l9", 300ms, [&](std::stop_token stop) {
    store->failing = true;
    sleep_for(10s, stop);
    return 1;
  });
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<LeaseLost>(result.error()).text, "the share_link:l9 lease expired: store unavailable");
  EXPECT_GE(waited, 300ms);  // renewals fail at 100 and 200 ms; the 300 ms tick is past the deadline
  store->failing = false;
}

// Guards against the keeper's deadline overflowing the clock for a time to live too large to hold
// (undefined behaviour; the sanitizers stop the test): it saturates, and the work runs as usual.
TEST(Leases, HugeTimeToLiveSaturates) {
  auto store = std::make_shared<testing::FaultyLeaseStore>();
  for (const std::chrono::nanoseconds ttl : {std::chrono::nanoseconds::max(), std::chrono::nanoseconds::max() / 2}) {
    auto result = run_under_lease_once<int>(store, "share_link:big", ttl, [](std::stop_token) { return 3; });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 3);
  }
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(saturating_after(now, std::chrono::nanoseconds::max()), std::chrono::steady_clock::time_point::max());
  const auto earliest = std::chrono::steady_clock::time_point::min();
  EXPECT_EQ(saturating_after(earliest + 1s, -2s), earliest);
  EXPECT_EQ(saturating_after(now, 5s), now + 5s);
}

}  // namespace
}  // namespace ruk::domain
