// Durable background jobs with de-duplication keys and publication markers: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

// A UTC calendar date, as in the `created_day` column ("2025-03-07").
struct CalendarDay {
  std::string text;
  [[nodiscard]] static CalendarDay of(Instant t) { return CalendarDay{created_day(t)}; }
  friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

// One page of job ids and the id to continue after (present whenever the page is full).
struct JobIdPage {
  std::vector<std::string> ids;
  std::optional<std::string> next_after;
};

// Every write takes a retention: the row stays alive that long after the write.
class JobStore {
 public:
  virtual ~JobStore() = default;

  // None when stored. Nothing is stored, and the id of the job that stands for the request is
  // answered, when the job's de-duplication key is taken (the holder's id) or when its id names a
  // live job that has not finished (replacing it would run the job twice or lose its attempt).
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> create_job(const JobRecord& job, Ttl retention) = 0;
  [[nodiscard]] virtual StoreResult<void> mark_job_published(const std::string& job_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant created_before,
                                                                                     std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<JobRecord>> get_job(const std::string& job_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> find_job_by_key(
      const std::string& job_type, const std::optional<std::string>& organisation_id, const std::string& key) = 0;
  // Replaces the job, keeping the stored cancel_requested.
  [[nodiscard]] virtual StoreResult<void> save_job(const JobRecord& job, Ttl retention) = 0;
  // Compare-and-set on the attempt count. A job whose run token equals its attempt token starts
  // confirmed: both tokens are stored in this one write.
  [[nodiscard]] virtual StoreResult<bool> start_job_attempt(const JobRecord& job, std::int64_t expected_attempts,
                                                            Ttl retention) = 0;
  // When the caller still owns the attempt and run, takes started_at, heartbeat_at, attempt_token
  // (and the run token, for an attempt that comes confirmed).
  [[nodiscard]] virtual StoreResult<bool> update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                                           const std::optional<std::string>& run_token,
                                                           Ttl retention) = 0;
  // Records the job's attempt token as its run token when it still holds the attempt.
  [[nodiscard]] virtual StoreResult<bool> bind_job_run(const JobRecord& job, Ttl retention) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string& job_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_job_run_token(const std::string& job_id) = 0;
  [[nodiscard]] virtual StoreResult<void> request_job_cancel(const std::string& job_id, Ttl retention) = 0;
  // Highest id first.
  [[nodiscard]] virtual StoreResult<std::vector<JobRecord>> list_jobs_for_resource(const std::string& resource_id,
                                                                                    std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<JobRecord>> list_jobs_by_creator(
      const std::string& organisation_id, const std::string& created_by, std::uint64_t limit) = 0;
  // Deletes the live terminal jobs created on the day and keys left without a job.
  [[nodiscard]] virtual StoreResult<std::uint64_t> purge_finished_jobs(const CalendarDay& day) = 0;
  [[nodiscard]] virtual StoreResult<JobIdPage> list_job_ids_of_day(const CalendarDay& day,
                                                                   const std::optional<std::string>& after,
                                                                   std::uint64_t limit) = 0;
  // Every live queued or running job in id order; the start-up repair reads it once.
  [[nodiscard]] virtual StoreResult<std::vector<JobRecord>> list_unfinished_jobs() = 0;
};

}  // namespace ruk::store
