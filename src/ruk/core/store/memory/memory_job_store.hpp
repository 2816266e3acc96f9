// The memory store's jobs: de-duplication keys, the unpublished set, compare-and-set attempts and
// tokens, cancel requests and the daily purge. Retentions are not kept: entries stay until purged.
// Safe from any thread (the store's mutex); nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct JobState;

class MemoryJobStore final : public JobStore {
 public:
  explicit MemoryJobStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<std::string>> create_job(const JobRecord& job, Ttl retention) override;
  StoreResult<void> mark_job_published(const std::string& job_id) override;
  StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant created_before, std::uint64_t limit) override;
  StoreResult<std::optional<JobRecord>> get_job(const std::string& job_id) override;
  StoreResult<std::optional<std::string>> find_job_by_key(const std::string& job_type,
                                                          const std::optional<std::string>& organisation_id,
                                                          const std::string& key) override;
  StoreResult<void> save_job(const JobRecord& job, Ttl retention) override;
  StoreResult<bool> start_job_attempt(const JobRecord& job, std::int64_t expected_attempts, Ttl retention) override;
  StoreResult<bool> update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                     const std::optional<std::string>& run_token, Ttl retention) override;
  StoreResult<bool> bind_job_run(const JobRecord& job, Ttl retention) override;
  StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string& job_id) override;
  StoreResult<std::optional<std::string>> get_job_run_token(const std::string& job_id) override;
  StoreResult<void> request_job_cancel(const std::string& job_id, Ttl retention) override;
  StoreResult<std::vector<JobRecord>> list_jobs_for_resource(const std::string& resource_id,
                                                             std::uint64_t limit) override;
  StoreResult<std::vector<JobRecord>> list_jobs_by_creator(const std::string& organisation_id,
                                                           const std::string& created_by,
                                                           std::uint64_t limit) override;
  StoreResult<std::uint64_t> purge_finished_jobs(const CalendarDay& day) override;
  StoreResult<JobIdPage> list_job_ids_of_day(const CalendarDay& day, const std::optional<std::string>& after,
                                             std::uint64_t limit) override;
  StoreResult<std::vector<JobRecord>> list_unfinished_jobs() override;

 private:
  Area<JobState> state_;
};

}  // namespace ruk::store::memory
