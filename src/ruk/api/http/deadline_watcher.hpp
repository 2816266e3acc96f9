// Request deadlines: one watcher thread cancels the stop source of every request whose deadline
// has passed. Registering and removing a deadline takes one short lock and wakes no thread while
// requests keep coming, which keeps the time-out stage off the hot path. Deadlines fire at most
// about 20 ms late. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ruk::api {

class DeadlineWatcher {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  DeadlineWatcher();
  ~DeadlineWatcher();  // stops and joins the watcher thread
  DeadlineWatcher(const DeadlineWatcher&) = delete;
  DeadlineWatcher& operator=(const DeadlineWatcher&) = delete;

  // Requests stop on `source` once `deadline` has passed, unless unwatched first.
  [[nodiscard]] Id watch(Clock::time_point deadline, std::stop_source source);
  void unwatch(Id id);

 private:
  struct Entry {
    Clock::time_point deadline;
    std::stop_source source;
  };
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::map<Id, Entry> entries_;
  Id next_id_ = 1;
  bool idle_ = false;  // the watcher waits for work and must be woken
  std::jthread thread_;
};

}  // namespace ruk::api
