// The SQLite store's durable jobs: their rows, de-duplication keys and publication markers, and
// the compare-and-set writes of workers. Safe from any thread: each operation runs under the
// database's one lock, every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/job_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteJobStore final : public JobStore {
 public:
  explicit SqliteJobStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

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
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
