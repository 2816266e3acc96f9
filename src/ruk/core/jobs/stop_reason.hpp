// Why a running job was asked to stop, and the cell that keeps the first reason given.
// StopCell is safe from any thread; its lock is held only to read or set the reason.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ruk::jobs {

enum class StopReason : std::uint8_t { kCancelled = 0, kTimedOut = 1, kShutdown = 2 };

class StopCell {
 public:
  // Answers whether this call set the reason (only the first reason is kept).
  bool set_if_unset(StopReason reason) {
    std::lock_guard lock(mutex_);
    if (reason_) return false;
    reason_ = reason;
    return true;
  }
  [[nodiscard]] std::optional<StopReason> get() const {
    std::lock_guard lock(mutex_);
    return reason_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<StopReason> reason_;
};

// Records the reason if none was recorded yet, then fires the run's cancellation (again harmlessly).
inline void request_stop(std::stop_source& handle, StopCell& cell, StopReason reason) {
  cell.set_if_unset(reason);
  handle.request_stop();
}

}  // namespace ruk::jobs
