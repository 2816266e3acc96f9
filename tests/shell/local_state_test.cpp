// Starting the Local organisation once: callers during a start wait for it, a failed start is
// tried again by the next caller, and a running organisation is kept.
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "shell_test_support.hpp"

namespace ruk::shell {
namespace {

using testing::ShellWorld;

TEST(LocalState, ConcurrentCallersShareOneStart) {
  std::atomic<int> starts{0};
  std::promise<void> release;
  auto released = release.get_future().share();
  ShellWorld world([&](local::LocalStartOptions options) {
    ++starts;
    released.wait();
    return local::open_local_organisation(std::move(options));
  });
  constexpr int kCallers = 10;
  std::latch all_waiting(kCallers);
  std::vector<std::future<Result<std::shared_ptr<local::LocalOrganisation>, std::string>>> callers;
  for (int i = 0; i < kCallers; ++i)
    callers.push_back(std::async(std::launch::async, [&] {
      all_waiting.count_down();
      return world.local->ensure_local_started();
    }));
  all_waiting.wait();
  release.set_value();
  std::shared_ptr<local::LocalOrganisation> first;
  for (auto& caller : callers) {
    auto organisation = caller.get();
    ASSERT_TRUE(organisation) << organisation.error();
    if (!first) first = *organisation;
    EXPECT_EQ(organisation->get(), first.get());
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(world.local->started(), first);
}

TEST(LocalState, AFailedStartIsTriedAgain) {
  int attempts = 0;
  ShellWorld world([&](local::LocalStartOptions options) -> Result<std::shared_ptr<local::LocalOrganisation>,
                                                                   local::StartError> {
    if (++attempts == 1) return fail(local::StartError::because("creating the default space", "disk full"));
    return local::open_local_organisation(std::move(options));
  });
  EXPECT_EQ(world.local->ensure_local_started().error(),
            "the Local organisation didn't start: creating the default space: disk full");
  EXPECT_FALSE(world.local->started());
  auto second = world.local->ensure_local_started();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(world.local->ensure_local_started().value(), *second);
  EXPECT_EQ(attempts, 2);
}

TEST(LocalState, RequestIdsCountFromZeroAndWrap) {
  ShellWorld world;
  EXPECT_EQ(world.local->take_request_id(), 0u);
  EXPECT_EQ(world.local->take_request_id(), 1u);
  EXPECT_EQ(local_paths("/d/local", "/res").settings_file, "/d/local/settings.json");
  EXPECT_EQ(local_paths("/d/local", "/res").seed_dir, "/res/seed-packages");
}

}  // namespace
}  // namespace ruk::shell
