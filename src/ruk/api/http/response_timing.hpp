// Delivering a response that must not reach the client before its time (Response::not_before):
// on a timer, so the thread that produced it goes back to its pool at once, or, for callers that
// block for the answer anyway, by waiting on the calling thread. Safe from any thread.
#pragma once

#include <functional>

#include "ruk/api/http/message.hpp"
#include "ruk/base/runtime/timer.hpp"

namespace ruk::api {

// Hands the response to `deliver` now when it is due, else from `timers` at its time (on the
// timer thread: `deliver` should only pass the response on).
void deliver_when_due(Response response, TimerQueue& timers, std::move_only_function<void(Response)> deliver);

// The response once it is due; the calling thread waits until then.
[[nodiscard]] Response wait_until_due(Response response);

}  // namespace ruk::api
