// Delivering held responses: on the timer when they are not yet due, at once otherwise.
#include "ruk/api/http/response_timing.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ruk::api {
namespace {

using Clock = std::chrono::steady_clock;

struct Delivery {
  Clock::time_point at;
  std::thread::id thread;
  std::uint16_t status = 0;
};

// Guards against a held answer going out early, or a due one waiting for the timer.
TEST(ResponseTiming, DeliversHeldResponsesFromTheTimerAndDueOnesAtOnce) {
  TimerQueue timers;
  auto deliver_into = [](std::promise<Delivery>& promise) {
    return [&promise](Response r) { promise.set_value({Clock::now(), std::this_thread::get_id(), r.status}); };
  };

  std::promise<Delivery> held_promise;
  Response held = Response::empty(401);
  held.not_before = Clock::now() + std::chrono::milliseconds(50);
  const auto due = *held.not_before;
  deliver_when_due(std::move(held), timers, deliver_into(held_promise));
  const Delivery held_delivery = held_promise.get_future().get();
  EXPECT_EQ(held_delivery.status, 401);
  EXPECT_GE(held_delivery.at, due);
  EXPECT_NE(held_delivery.thread, std::this_thread::get_id());

  for (std::optional<Clock::time_point> not_before : {std::optional<Clock::time_point>(),
                                                      std::optional(Clock::now() - std::chrono::seconds(1))}) {
    std::promise<Delivery> promise;
    Response r = Response::empty(200);
    r.not_before = not_before;
    deliver_when_due(std::move(r), timers, deliver_into(promise));
    EXPECT_EQ(promise.get_future().get().thread, std::this_thread::get_id());
  }
}

TEST(ResponseTiming, WaitingCallersGetTheResponseWhenItIsDue) {
  Response held = Response::empty(401);
  held.not_before = Clock::now() + std::chrono::milliseconds(20);
  const auto due = *held.not_before;
  EXPECT_EQ(wait_until_due(std::move(held)).status, 401);
  EXPECT_GE(Clock::now(), due);
}

}  // namespace
}  // namespace ruk::api
