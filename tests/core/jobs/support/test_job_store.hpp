// The worker tests' job store: a wrapper that can make writes or reads fail and counts saves,
// around a backend store. Safe from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "ruk/core/store/job_store.hpp"

namespace ruk::jobs::testing {

// A small in-memory backend with the job store's documented write conditions.
class MiniJobStore final : public store::JobStore {
 public:
  using JobRecord = store::JobRecord;
  template <class T>
  using StoreResult = store::StoreResult<T>;
  using Ttl = store::Ttl;


  StoreResult<std::optional<std::string>> create_job(const JobRecord& job, Ttl) override {
    std::lock_guard lock(mutex_);
    if (job.idempotency_key) {
      const auto key = std::tuple(job.job_type, job.organisation_id.value_or(""), *job.idempotency_key);
      if (auto it = keys_.find(key); it != keys_.end()) return std::optional<std::string>(it->second);
      keys_[key] = job.id;
    }
    jobs_[job.id] = job;
    unpublished_.insert(job.id);
    return std::optional<std::string>{};
  }
  StoreResult<void> mark_job_published(const std::string& job_id) override {
    std::lock_guard lock(mutex_);
    unpublished_.erase(job_id);
    return {};
  }
  StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    return std::vector<std::string>(unpublished_.begin(), unpublished_.end());
  }
  StoreResult<std::optional<JobRecord>> get_job(const std::string& job_id) override {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.find(job_id); it != jobs_.end()) return std::optional<JobRecord>(it->second);
    return std::optional<JobRecord>{};
  }
  StoreResult<std::optional<std::string>> find_job_by_key(const std::string& job_type,
                                                          const std::optional<std::string>& organisation_id,
                                                          const std::string& key) override {
    std::lock_guard lock(mutex_);
    if (auto it = keys_.find(std::tuple(job_type, organisation_id.value_or(""), key)); it != keys_.end()) {
      return std::optional<std::string>(it->second);
    }
    return std::optional<std::string>{};
  }
  StoreResult<void> save_job(const JobRecord& job, Ttl) override {
    std::lock_guard lock(mutex_);
    const bool cancel = jobs_.contains(job.id) && jobs_[job.id].cancel_requested;
    jobs_[job.id] = job;
    jobs_[job.id].cancel_requested = cancel;
    return {};
  }
  StoreResult<bool> start_job_attempt(const JobRecord& job, std::int64_t expected_attempts, Ttl) override {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job.id);
    if (it == jobs_.end() || it->second.attempts != expected_attempts) return false;
    JobRecord& s = it->second;
    s.status = job.status;
    s.attempts = job.attempts;
    s.max_attempts = job.max_attempts;
    s.timeout_ms = job.timeout_ms;
    s.not_before = job.not_before;
    s.started_at = job.started_at;
    s.heartbeat_at = job.heartbeat_at;
    s.attempt_token = job.attempt_token;
    return true;
  }
  StoreResult<bool> update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                     const std::optional<std::string>& run_token, Ttl) override {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job.id);
    if (it == jobs_.end() || it->second.attempt_token != attempt_token || it->second.run_token != run_token) return false;
    it->second.started_at = job.started_at;
    it->second.heartbeat_at = job.heartbeat_at;
    it->second.attempt_token = job.attempt_token;
    return true;
  }
  StoreResult<bool> bind_job_run(const JobRecord& job, Ttl) override {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job.id);
    if (it == jobs_.end() || it->second.attempt_token != job.attempt_token) return false;
    it->second.run_token = job.attempt_token;
    return true;
  }
  StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string& job_id) override {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.find(job_id); it != jobs_.end()) return it->second.attempt_token;
    return std::optional<std::string>{};
  }
  StoreResult<std::optional<std::string>> get_job_run_token(const std::string& job_id) override {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.find(job_id); it != jobs_.end()) return it->second.run_token;
    return std::optional<std::string>{};
  }
  StoreResult<void> request_job_cancel(const std::string& job_id, Ttl) override {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.find(job_id); it != jobs_.end()) it->second.cancel_requested = true;
    return {};
  }
  StoreResult<std::vector<JobRecord>> list_jobs_for_resource(const std::string&, std::uint64_t) override {
    return std::vector<JobRecord>{};
  }
  StoreResult<std::vector<JobRecord>> list_jobs_by_creator(const std::string&, const std::string&,
                                                           std::uint64_t) override {
    return std::vector<JobRecord>{};
  }
  StoreResult<std::uint64_t> purge_finished_jobs(const store::CalendarDay&) override { return std::uint64_t{0}; }
  StoreResult<store::JobIdPage> list_job_ids_of_day(const store::CalendarDay&, const std::optional<std::string>&,
                                                    std::uint64_t) override {
    return store::JobIdPage{};
  }
  StoreResult<std::vector<JobRecord>> list_unfinished_jobs() override {
    std::lock_guard lock(mutex_);
    std::vector<JobRecord> out;
    for (const auto& [id, job] : jobs_) {
      if (!store::is_terminal(job.status)) out.push_back(job);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, JobRecord> jobs_;
  std::map<std::tuple<std::string, std::string, std::string>, std::string> keys_;
  std::set<std::string> unpublished_;
};

class TestJobStore final : public store::JobStore {
 public:
  using JobRecord = store::JobRecord;
  template <class T>
  using StoreResult = store::StoreResult<T>;
  using Ttl = store::Ttl;

  explicit TestJobStore(std::shared_ptr<store::JobStore> inner = std::make_shared<MiniJobStore>())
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
};

}  // namespace ruk::jobs::testing
