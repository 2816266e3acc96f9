#include "ruk/api/http/response_timing.hpp"

#include <thread>

namespace ruk::api {

void deliver_when_due(Response response, TimerQueue& timers, std::move_only_function<void(Response)> deliver) {
  const auto due = response.not_before;
  if (!due || *due <= std::chrono::steady_clock::now()) {
    deliver(std::move(response));
    return;
  }
  timers.schedule_at(*due, [response = std::move(response), deliver = std::move(deliver)]() mutable {
    deliver(std::move(response));
  });
}

Response wait_until_due(Response response) {
  if (response.not_before) std::this_thread::sleep_until(*response.not_before);
  return response;
}

}  // namespace ruk::api
