// The worker tests' job store: a wrapper around a real job store that can make its writes or
// reads fail and counts saves and writes (each a transaction of its own). Safe from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "ruk/core/store/job_store.hpp"

namespace ruk::jobs::testing {

class TestJobStore final : public store::JobStore {
 public:
  using JobRecord = store::JobRecord;
  template <class T>
  using StoreResult = store::StoreResult<T>;
  using Ttl = store::Ttl;

  explicit TestJobStore(std::shared_ptr<store::JobStore> inner)
      : inner_(std::move(inner)) {}

  // While set, every write (or every read) answers this error.
  void fail_writes(std::optional<store::StoreError> error) {
    std::lock_guard lock(mutex_);
    write_error_ = std::move(error);
  }
  void fail_reads(std::optional<store::StoreError> error) {
    std::lock_guard lock(mutex_);
    read_error_ = std::move(error);
  }
  [[nodiscard]] std::size_t saves() const { return saves_.load(); }
  [[nodiscard]] std::size_t writes() const { return writes_.load(); }

  // Test set-up: stores a record as it is (a stored cancellation request survives).
  void put(const JobRecord& job) { ASSERT_TRUE(inner_->save_job(job, std::chrono::hours{24})); }
  [[nodiscard]] std::optional<JobRecord> peek(const std::string& id) const { return inner_->get_job(id).value(); }
  [[nodiscard]] bool is_unpublished(const std::string& id) const {
    const auto ids = inner_->list_unpublished_jobs(Instant::max(), 1000).value();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  StoreResult<std::optional<std::string>> create_job(const JobRecord& job, Ttl retention) override {
    RUK_CHECK(write_gate());
    return inner_->create_job(job, retention);
  }
  StoreResult<void> mark_job_published(const std::string& job_id) override {
    RUK_CHECK(write_gate());
    return inner_->mark_job_published(job_id);
  }
  StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant before, std::uint64_t limit) override {
    RUK_CHECK(read_gate());
    return inner_->list_unpublished_jobs(before, limit);
  }
  StoreResult<std::optional<JobRecord>> get_job(const std::string& job_id) override {
    RUK_CHECK(read_gate());
    return inner_->get_job(job_id);
  }
  StoreResult<std::optional<std::string>> find_job_by_key(const std::string& job_type,
                                                          const std::optional<std::string>& organisation_id,
                                                          const std::string& key) override {
    RUK_CHECK(read_gate());
    return inner_->find_job_by_key(job_type, organisation_id, key);
  }
  StoreResult<void> save_job(const JobRecord& job, Ttl retention) override {
    RUK_CHECK(write_gate());
    ++saves_;
    return inner_->save_job(job, retention);
  }
  StoreResult<bool> start_job_attempt(const JobRecord& job, std::int64_t expected, Ttl retention) override {
    RUK_CHECK(write_gate());
    return inner_->start_job_attempt(job, expected, retention);
  }
  StoreResult<bool> update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                     const std::optional<std::string>& run_token, Ttl retention) override {
    RUK_CHECK(write_gate());
    return inner_->update_owned_job(job, attempt_token, run_token, retention);
  }
  StoreResult<bool> bind_job_run(const JobRecord& job, Ttl retention) override {
    RUK_CHECK(write_gate());
    return inner_->bind_job_run(job, retention);
  }
  StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string& job_id) override {
    RUK_CHECK(read_gate());
    return inner_->get_job_attempt_token(job_id);
  }
  StoreResult<std::optional<std::string>> get_job_run_token(const std::string& job_id) override {
    RUK_CHECK(read_gate());
    return inner_->get_job_run_token(job_id);
  }
  StoreResult<void> request_job_cancel(const std::string& job_id, Ttl retention) override {
    RUK_CHECK(write_gate());
    return inner_->request_job_cancel(job_id, retention);
  }
  StoreResult<std::vector<JobRecord>> list_jobs_for_resource(const std::string& resource_id,
                                                             std::uint64_t limit) override {
    return inner_->list_jobs_for_resource(resource_id, limit);
  }
  StoreResult<std::vector<JobRecord>> list_jobs_by_creator(const std::string& organisation_id,
                                                           const std::string& created_by, std::uint64_t limit) override {
    return inner_->list_jobs_by_creator(organisation_id, created_by, limit);
  }
  StoreResult<std::uint64_t> purge_finished_jobs(const store::CalendarDay& day) override {
    return inner_->purge_finished_jobs(day);
  }
  StoreResult<store::JobIdPage> list_job_ids_of_day(const store::CalendarDay& day,
                                                    const std::optional<std::string>& after,
                                                    std::uint64_t limit) override {
    return inner_->list_job_ids_of_day(day, after, limit);
  }
  StoreResult<std::vector<JobRecord>> list_unfinished_jobs() override {
    RUK_CHECK(read_gate());
    return inner_->list_unfinished_jobs();
  }

 private:
  StoreResult<void> write_gate() {
    ++writes_;
    std::lock_guard lock(mutex_);
    if (write_error_) return fail(*write_error_);
    return {};
  }
  StoreResult<void> read_gate() {
    std::lock_guard lock(mutex_);
    if (read_error_) return fail(*read_error_);
    return {};
  }

  std::shared_ptr<store::JobStore> inner_;
  std::mutex mutex_;
  std::optional<store::StoreError> write_error_;
  std::optional<store::StoreError> read_error_;
  std::atomic<std::size_t> saves_{0};
  std::atomic<std::size_t> writes_{0};
};

}  // namespace ruk::jobs::testing
