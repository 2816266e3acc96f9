#include "ruk/core/jobs/step_key.hpp"

#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

TEST(StepKey, SplitsAtTheFirstTilde) {
  struct Case {
    std::string_view key;
    std::string_view base;
    std::optional<std::uint64_t> count;
  };
  const Case cases[] = {
      {"step_a", "step_a", std::nullopt},
      {"step_a~3", "step_a", 3},
      {"step_a~007", "step_a", 7},
      {"step_a~+7", "step_a", 7},
      {"step_a~", "step_a", std::nullopt},
      {"step_a~+", "step_a", std::nullopt},
      {"step_a~-1", "step_a", std::nullopt},
      {"step_a~x~2", "step_a", std::nullopt},
      {"~5", "", 5},
      {"~", "", std::nullopt},
      {"s~18446744073709551615", "s", 18446744073709551615ull},
      {"s~18446744073709551616", "s", std::nullopt},
      {"s~1 ", "s", std::nullopt},
      {"schritt_ä~2", "schritt_ä", 2},
  };
  for (const Case& c : cases) {
    const StepKeyParts parts = split_counter_suffix(c.key);
    EXPECT_EQ(parts.base, c.base) << c.key;
    EXPECT_EQ(parts.count, c.count) << c.key;
    EXPECT_EQ(parts.base.data(), c.key.data()) << "the base is a view into the key";
  }
}

}  // namespace
}  // namespace ruk::jobs
