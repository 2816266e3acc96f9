// The table of jobs running in this worker: job id -> the run's cancellation handle and stop cell.
// Safe from any thread; the table's lock is held only for one lookup, insertion, removal or copy,
// and never together with a stop cell's lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/jobs/stop_reason.hpp"

namespace ruk::jobs {

struct RunningJob {
  std::stop_source handle;
  std::shared_ptr<StopCell> stop_cell;
  std::uint64_t run_id = 0;  // tells a run's own entry from a newer run's of the same job
};

class RunningJobs {
 public:
  // Replaces an older entry of the same job.
  void insert(const std::string& job_id, RunningJob entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(job_id, std::move(entry));
  }
  // Removes the entry only while it is still this run's.
  void remove(const std::string& job_id, std::uint64_t run_id) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(job_id); it != entries_.end() && it->second.run_id == run_id) entries_.erase(it);
  }
  [[nodiscard]] std::optional<RunningJob> find(std::string_view job_id) const {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(job_id); it != entries_.end()) return it->second;
    return std::nullopt;
  }
  [[nodiscard]] std::vector<RunningJob> snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<RunningJob> out;
    out.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) out.push_back(entry);
    return out;
  }
  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  // Stops one running job with the reason, when it runs here. Answers whether it did.
  bool stop(std::string_view job_id, StopReason reason) {
    auto entry = find(job_id);
    if (!entry) return false;
    request_stop(entry->handle, *entry->stop_cell, reason);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RunningJob, std::less<>> entries_;
};

}  // namespace ruk::jobs
