#include "ruk/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ruk {
namespace {

Result<std::unique_ptr<int>, std::string> make(bool ok) {
  if (!ok) return fail(std::string("no"));
  return std::make_unique<int>(5);
}

Result<int, std::string> twice(bool ok) {
  auto p = RUK_TRY(make(ok));  // move-only values pass through
  return *p * 2;
}

Result<void, std::string> check(bool ok) {
  RUK_CHECK(make(ok));
  return {};
}

TEST(Result, TryPropagatesErrorsAndYieldsValues) {
  EXPECT_EQ(twice(true), 10);
  EXPECT_EQ(twice(false).error(), "no");
  EXPECT_TRUE(check(true));
  EXPECT_EQ(check(false).error(), "no");
}

}  // namespace
}  // namespace ruk
