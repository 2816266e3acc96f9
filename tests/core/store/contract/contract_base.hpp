// The frame of every store contract suite: a fresh harness per test from the factory F, and
// helpers shared by the suites. A store implementation runs a suite by instantiating it with its
// own factory (INSTANTIATE_TYPED_TEST_SUITE_P(Name, Suite, Factory)).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record_builders.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "store_harness.hpp"

namespace ruk::store::testing {

// Where the two stores are specified to differ, a factory says which way it goes; a factory that
// says nothing behaves like the SQLite store.
// kAppliesRetention: rows carry an expiry from their retention (jobs, keys, audit entries); the
// memory store keeps them until they are purged or deleted.
template <class F>
[[nodiscard]] constexpr bool applies_retention() {
  if constexpr (requires { F::kAppliesRetention; })
    return F::kAppliesRetention;
  else
    return true;
}

// kMentionPerInstant: a message recorded again at another instant adds a second mention of it (the
// memory store); otherwise the mention moves to the latest instant.
template <class F>
[[nodiscard]] constexpr bool mention_per_instant() {
  if constexpr (requires { F::kMentionPerInstant; })
    return F::kMentionPerInstant;
  else
    return false;
}

template <class F>
class StoreContract : public ::testing::Test {
 protected:
  void SetUp() override { harness_ = F::make(); }
  Stores& stores() { return harness_->stores; }
  ManualClock& clock() { return *harness_->clock; }
  Instant now() { return harness_->clock->now(); }

  // Ids of the unpublished events of a shard, in order.
  std::vector<std::string> outbox_ids(std::int32_t shard = 0) {
    auto page = stores().outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 1000);
    EXPECT_TRUE(page.has_value());
    std::vector<std::string> ids;
    if (page)
      for (const auto& e : page->events) ids.push_back(e.id);
    return ids;
  }

  decltype(F::make()) harness_;
};

#define RUK_EXPECT_CONFLICT(expr, expected_text)                              \
  do {                                                               \
    auto ruk_result_ = (expr);                                       \
    ASSERT_FALSE(ruk_result_.has_value());                           \
    EXPECT_EQ(ruk_result_.error().kind(), StoreErrorKind::kConflict); \
    EXPECT_EQ(ruk_result_.error().text(), expected_text);            \
  } while (false)

}  // namespace ruk::store::testing
