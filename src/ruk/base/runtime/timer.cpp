#include "ruk/base/runtime/timer.hpp"

#include <pthread.h>

namespace ruk {

TimerQueue::TimerQueue() : thread_([this](std::stop_token stop) { run(stop); }) {
  pthread_setname_np(thread_.native_handle(), "ruk-timers");
}

TimerQueue::~TimerQueue() {
  thread_.request_stop();
  changed_.notify_all();
}

TimerQueue::TimerId TimerQueue::schedule_at(TimePoint deadline, Callback callback) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    pending_.emplace(std::pair{deadline, id}, std::move(callback));
    deadlines_.emplace(id, deadline);
  }
  changed_.notify_all();
  return id;
}

TimerQueue::TimerId TimerQueue::schedule_after(std::chrono::nanoseconds delay, Callback callback) {
  return schedule_at(std::chrono::steady_clock::now() + delay, std::move(callback));
}

bool TimerQueue::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  const auto it = deadlines_.find(id);
  if (it == deadlines_.end()) return false;
  pending_.erase(std::pair{it->second, id});
  deadlines_.erase(it);
  return true;
}

void TimerQueue::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (pending_.empty()) {
      changed_.wait(lock, stop, [&] { return !pending_.empty(); });
      continue;
    }
    const auto deadline = pending_.begin()->first.first;
    if (std::chrono::steady_clock::now() < deadline) {
      const auto first = pending_.begin()->first;
      changed_.wait_until(lock, stop, deadline, [&] { return pending_.empty() || pending_.begin()->first != first; });
      continue;
    }
    auto node = pending_.extract(pending_.begin());
    deadlines_.erase(node.key().second);
    lock.unlock();
    node.mapped()();
    lock.lock();
  }
}

bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  return !cv.wait_for(lock, stop, duration, [&] { return stop.stop_requested(); });
}

}  // namespace ruk
