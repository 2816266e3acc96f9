// The frame of every store contract suite: a suite is one .cpp of TEST_P cases over this fixture,
// run once per store in the table of store factories, with a fresh store per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "record_builders.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "store_harness.hpp"

namespace ruk::store::testing {

// One store implementation as the suites see it: how to make a fresh, empty one, and which way
// it goes where the two stores differ by design.
struct StoreFactory {
  std::string name;  // ends each test's name; letters and digits only
  std::function<std::unique_ptr<StoreHarness>()> make;
  // Rows carry an expiry from their retention (jobs, keys, processed marks, audit entries);
  // otherwise they are kept until purged or deleted.
  bool applies_retention = true;
  // A message recorded again at another instant adds a second mention of it; otherwise the
  // mention moves to the latest instant.
  bool mention_per_instant = false;
};

// Every store the suites run against (store_factories.cpp).
[[nodiscard]] const std::vector<StoreFactory>& store_factories();

inline void PrintTo(const StoreFactory& factory, std::ostream* out) { *out << factory.name; }

class StoreContract : public ::testing::TestWithParam<StoreFactory> {
 protected:
  void SetUp() override { harness_ = GetParam().make(); }
  Stores& stores() { return harness_->stores; }
  ManualClock& clock() { return *harness_->clock; }
  Instant now() { return harness_->clock->now(); }
  [[nodiscard]] bool applies_retention() const { return GetParam().applies_retention; }
  [[nodiscard]] bool mention_per_instant() const { return GetParam().mention_per_instant; }

  // Ids of the unpublished events of a shard, in order.
  std::vector<std::string> outbox_ids(std::int32_t shard = 0) {
    auto page = stores().outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 1000);
    EXPECT_TRUE(page.has_value());
    std::vector<std::string> ids;
    if (page)
      for (const auto& e : page->events) ids.push_back(e.id);
    return ids;
  }

  std::unique_ptr<StoreHarness> harness_;
};

// Runs a suite against every store of the table: Stores/Suite.Case/Memory, Stores/Suite.Case/Sqlite.
#define RUK_STORE_CONTRACT(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::ValuesIn(store_factories()), \
                           [](const ::testing::TestParamInfo<StoreFactory>& info) { return info.param.name; })

#define RUK_EXPECT_CONFLICT(expr, expected_text)                      \
  do {                                                                \
    auto ruk_result_ = (expr);                                        \
    ASSERT_FALSE(ruk_result_.has_value());                            \
    EXPECT_EQ(ruk_result_.error().kind(), StoreErrorKind::kConflict); \
    EXPECT_EQ(ruk_result_.error().text(), expected_text);             \
  } while (false)

}  // namespace ruk::store::testing
