#include "ruk/api/http/deadline_watcher.hpp"

#include <vector>

namespace ruk::api {

namespace {
using namespace std::chrono_literals;
constexpr auto kPoll = 20ms;
constexpr int kPollsBeforeIdle = 50;  // about a second without requests
}  // namespace

DeadlineWatcher::DeadlineWatcher() : thread_([this](std::stop_token stop) { run(stop); }) {}

DeadlineWatcher::~DeadlineWatcher() {
  thread_.request_stop();
  wake_.notify_all();
}

DeadlineWatcher::Id DeadlineWatcher::watch(Clock::time_point deadline, std::stop_source source) {
  bool wake = false;
  Id id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    entries_.emplace(id, Entry{deadline, std::move(source)});
    wake = idle_;
  }
  if (wake) wake_.notify_one();
  return id;
}

void DeadlineWatcher::unwatch(Id id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

void DeadlineWatcher::run(std::stop_token stop) {
  int empty_polls = 0;
  std::vector<std::stop_source> expired;
  while (!stop.stop_requested()) {
    Clock::time_point wake_at;
    {
      std::unique_lock lock(mutex_);
      const auto now = Clock::now();
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.deadline <= now) {
          expired.push_back(std::move(it->second.source));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
      if (entries_.empty() && expired.empty() && ++empty_polls > kPollsBeforeIdle) {
        idle_ = true;
        wake_.wait(lock, stop, [&] { return !entries_.empty(); });
        idle_ = false;
        empty_polls = 0;
        continue;
      }
      if (!entries_.empty()) empty_polls = 0;
      wake_at = now + kPoll;
      for (const auto& [_, entry] : entries_) wake_at = std::min(wake_at, entry.deadline);
    }
    // Stop callbacks run without the watcher's lock held.
    for (auto& source : expired) source.request_stop();
    expired.clear();
    std::this_thread::sleep_until(wake_at);
  }
}

}  // namespace ruk::api
