// What a job kind's handler is: its policy, the run of one attempt and the hook after the job's
// final state; the run's outcome and the context an attempt gets. A handler is shared by every
// running job of its kind, so it holds no mutable state; each run owns its context.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/jobs/stop_reason.hpp"
#include "ruk/core/store/job_store.hpp"

namespace ruk::jobs {

class JobTransport;

using store::JobRecord;
using store::JobStatus;
using store::JobStore;
using store::StoreError;

struct JobPolicy {
  std::chrono::nanoseconds timeout = std::chrono::seconds{900};
  std::chrono::nanoseconds retry_base = std::chrono::seconds{2};
  std::chrono::nanoseconds retry_max = std::chrono::seconds{300};
  std::uint32_t concurrency = 4;
  std::uint32_t max_attempts = 5;
  friend bool operator==(const JobPolicy&, const JobPolicy&) = default;
};

// Why an attempt did not succeed.
struct JobError {
  enum class Kind : std::uint8_t {
    kFailed,     // for good: the job fails with code and message, no retry
    kRetry,      // this attempt failed; the job may be tried again
    kCancelled,  // the attempt's cancellation fired and the work stopped
  };
  Kind kind = Kind::kFailed;
  std::string code;
  std::string message;

  [[nodiscard]] static JobError failed(std::string code, std::string message) {
    return {Kind::kFailed, std::move(code), std::move(message)};
  }
  [[nodiscard]] static JobError retry(std::string message) { return {Kind::kRetry, {}, std::move(message)}; }
  [[nodiscard]] static JobError cancelled() { return {Kind::kCancelled, {}, {}}; }
  friend bool operator==(const JobError&, const JobError&) = default;
};

// Success carries the job's optional result.
using RunOutcome = Result<std::optional<boost::json::value>, JobError>;

// A handler's own failure with its code, such as "invalid_payload".
[[nodiscard]] inline JobError failed_with(std::string_view code, std::string message) {
  return JobError::failed(std::string(code), std::move(message));
}

// The running job's record, shared by the run, its heartbeat and the handler (which may record
// progress); the finishing steps start from its latest content. Safe from any thread.
class RecordCell {
 public:
  explicit RecordCell(JobRecord record) : record_(std::move(record)) {}
  [[nodiscard]] JobRecord snapshot() const {
    std::lock_guard lock(mutex_);
    return record_;
  }
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(mutex_);
    change(record_);
  }

 private:
  mutable std::mutex mutex_;
  JobRecord record_;
};

// The context of one attempt. Shared between the run and the handler's thread, which may outlive
// the run when it ignores its cancellation: everything in here is owned.
struct JobContext {
  store::Ttl retention{};
  std::shared_ptr<RecordCell> record;
  std::stop_token stop;  // fires on cancellation, time-out or shutdown
  std::shared_ptr<JobTransport> transport;
  std::shared_ptr<JobStore> store;
  Instant deadline;
  // Why the worker asked the run to stop (read under its own lock); none in contexts made outside a
  // worker.
  std::shared_ptr<const StopCell> stop_reason;
};

class JobHandler {
 public:
  virtual ~JobHandler() = default;
  // The same answer on every call; no side effects.
  [[nodiscard]] virtual JobPolicy policy() const = 0;
  // Runs one attempt on a thread of its own. A run that does not return within its time limit
  // plus the grace time is abandoned: it should watch `context.stop` and return soon after it fires.
  virtual RunOutcome run(JobContext& context, boost::json::value payload) = 0;
  // Called after the job's final state is stored, whatever it is; waited for at most 2 s.
  virtual void on_finished(const JobRecord& job) { (void)job; }
};

using HandlerMap = std::map<std::string, std::shared_ptr<JobHandler>, std::less<>>;

// Refuses a kind name that breaks the kind rule with "invalid job type <kind>"; replaces an
// earlier handler of the same kind.
[[nodiscard]] Result<void, std::string> register_job_handler(HandlerMap& handlers, std::string_view kind,
                                                             std::shared_ptr<JobHandler> handler);

[[nodiscard]] std::shared_ptr<JobHandler> handler_for_kind(const HandlerMap& handlers, std::string_view kind);

}  // namespace ruk::jobs
