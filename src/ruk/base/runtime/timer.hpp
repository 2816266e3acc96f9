// Timers: a queue that runs callbacks at their deadlines on its own thread, and an interruptible
// sleep. Safe to call from any thread. Callbacks run on the timer thread and should only hand work
// on (post to a pool, send on a channel); the queue's lock is never held while one runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ruk {

class TimerQueue {
 public:
  using Callback = std::move_only_function<void()>;
  using TimePoint = std::chrono::steady_clock::time_point;
  using TimerId = std::uint64_t;

  TimerQueue();
  ~TimerQueue();  // drops pending timers and joins the thread
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  TimerId schedule_at(TimePoint deadline, Callback callback);
  TimerId schedule_after(std::chrono::nanoseconds delay, Callback callback);
  // Answers whether the timer was still pending (and so will never run).
  bool cancel(TimerId id);

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  // Keyed by (deadline, id) so equal deadlines run in the order they were scheduled.
  std::map<std::pair<TimePoint, TimerId>, Callback> pending_;
  std::map<TimerId, TimePoint> deadlines_;
  TimerId next_id_ = 1;
  std::jthread thread_;
};

// Sleeps for the duration unless the stop token is triggered first. Answers true when the full
// duration passed, false when cancelled.
bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop);

}  // namespace ruk
