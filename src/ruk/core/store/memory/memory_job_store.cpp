#include "ruk/core/store/memory/memory_job_store.hpp"

#include <algorithm>
#include <tuple>

#include "ruk/core/store/job_attempt.hpp"
#include "ruk/core/store/memory/state/job_state.hpp"

namespace ruk::store::memory {

namespace {

JobRecord* find_job(JobState& s, const std::string& id) {
  auto found = s.jobs.find(id);
  return found == s.jobs.end() ? nullptr : &found->second;
}

// Highest id first, cut to the limit.
template <class Keep>
std::vector<JobRecord> newest_jobs(JobState& s, std::uint64_t limit, Keep keep) {
  std::vector<JobRecord> out;
  for (auto it = s.jobs.rbegin(); it != s.jobs.rend() && out.size() < limit; ++it)
    if (keep(it->second)) out.push_back(it->second);
  return out;
}

}  // namespace

MemoryJobStore::MemoryJobStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<JobState>()) {}

StoreResult<std::optional<std::string>> MemoryJobStore::create_job(const JobRecord& job, Ttl /*retention*/) {
  return state_.locked([&](JobState& s) -> std::optional<std::string> {
    const auto key = std::tuple(job.job_type, job.organisation_id.value_or(""), job.idempotency_key.value_or(""));
    if (job.idempotency_key)
      if (auto holder = s.keys.find(key); holder != s.keys.end()) return holder->second;
    // Replacing a job that has not finished would run it twice or lose its attempt.
    if (const JobRecord* stored = find_job(s, job.id); stored && !is_terminal(stored->status)) return job.id;
    if (job.idempotency_key) s.keys.emplace(key, job.id);
    s.jobs.insert_or_assign(job.id, job);
    s.unpublished.insert(job.id);
    return std::nullopt;
  });
}

StoreResult<void> MemoryJobStore::mark_job_published(const std::string& job_id) {
  state_.locked([&](JobState& s) { s.unpublished.erase(job_id); });
  return {};
}

StoreResult<std::vector<std::string>> MemoryJobStore::list_unpublished_jobs(Instant created_before,
                                                                            std::uint64_t limit) {
  return state_.locked([&](JobState& s) {
    std::vector<std::string> ids;
    for (const auto& id : s.unpublished) {
      if (ids.size() >= limit) break;
      const JobRecord* job = find_job(s, id);
      if (!job || job->created_at < created_before) ids.push_back(id);
    }
    return ids;
  });
}

StoreResult<std::optional<JobRecord>> MemoryJobStore::get_job(const std::string& job_id) {
  return state_.locked([&](JobState& s) -> std::optional<JobRecord> {
    const JobRecord* job = find_job(s, job_id);
    if (!job) return std::nullopt;
    return *job;
  });
}

StoreResult<std::optional<std::string>> MemoryJobStore::find_job_by_key(const std::string& job_type,
                                                                        const std::optional<std::string>& organisation_id,
                                                                        const std::string& key) {
  return state_.locked([&](JobState& s) -> std::optional<std::string> {
    auto found = s.keys.find(std::tuple(job_type, organisation_id.value_or(""), key));
    if (found == s.keys.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryJobStore::save_job(const JobRecord& job, Ttl /*retention*/) {
  state_.locked([&](JobState& s) {
    JobRecord copy = job;
    const JobRecord* stored = find_job(s, job.id);
    copy.cancel_requested = stored && stored->cancel_requested;
    s.jobs.insert_or_assign(job.id, std::move(copy));
  });
  return {};
}

StoreResult<bool> MemoryJobStore::start_job_attempt(const JobRecord& job, std::int64_t expected_attempts,
                                                    Ttl /*retention*/) {
  return state_.locked([&](JobState& s) {
    JobRecord* stored = find_job(s, job.id);
    if (!stored || stored->attempts != expected_attempts) return false;
    take_attempt_start(*stored, job);
    return true;
  });
}

StoreResult<bool> MemoryJobStore::update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                                   const std::optional<std::string>& run_token, Ttl /*retention*/) {
  return state_.locked([&](JobState& s) {
    JobRecord* stored = find_job(s, job.id);
    if (!stored || !job_owned_by(*stored, attempt_token, run_token)) return false;
    take_attempt_lease(*stored, job);
    return true;
  });
}

StoreResult<bool> MemoryJobStore::bind_job_run(const JobRecord& job, Ttl /*retention*/) {
  return state_.locked([&](JobState& s) {
    JobRecord* stored = find_job(s, job.id);
    if (!stored || stored->attempt_token != job.attempt_token) return false;
    stored->run_token = job.attempt_token;
    return true;
  });
}

StoreResult<std::optional<std::string>> MemoryJobStore::get_job_attempt_token(const std::string& job_id) {
  return state_.locked([&](JobState& s) -> std::optional<std::string> {
    const JobRecord* job = find_job(s, job_id);
    return job ? job->attempt_token : std::nullopt;
  });
}

StoreResult<std::optional<std::string>> MemoryJobStore::get_job_run_token(const std::string& job_id) {
  return state_.locked([&](JobState& s) -> std::optional<std::string> {
    const JobRecord* job = find_job(s, job_id);
    return job ? job->run_token : std::nullopt;
  });
}

StoreResult<void> MemoryJobStore::request_job_cancel(const std::string& job_id, Ttl /*retention*/) {
  state_.locked([&](JobState& s) {
    if (JobRecord* job = find_job(s, job_id)) job->cancel_requested = true;
  });
  return {};
}

StoreResult<std::vector<JobRecord>> MemoryJobStore::list_jobs_for_resource(const std::string& resource_id,
                                                                           std::uint64_t limit) {
  return state_.locked([&](JobState& s) {
    return newest_jobs(s, limit, [&](const JobRecord& j) { return j.resource_id == resource_id; });
  });
}

StoreResult<std::vector<JobRecord>> MemoryJobStore::list_jobs_by_creator(const std::string& organisation_id,
                                                                         const std::string& created_by,
                                                                         std::uint64_t limit) {
  return state_.locked([&](JobState& s) {
    return newest_jobs(s, limit, [&](const JobRecord& j) {
      return j.organisation_id == organisation_id && j.created_by == created_by;
    });
  });
}

StoreResult<std::uint64_t> MemoryJobStore::purge_finished_jobs(const CalendarDay& day) {
  return state_.locked([&](JobState& s) {
    const auto removed = std::erase_if(s.jobs, [&](const auto& item) {
      return is_terminal(item.second.status) && CalendarDay::of(item.second.created_at) == day;
    });
    std::erase_if(s.keys, [&](const auto& item) { return !s.jobs.contains(item.second); });
    return static_cast<std::uint64_t>(removed);
  });
}

StoreResult<JobIdPage> MemoryJobStore::list_job_ids_of_day(const CalendarDay& day,
                                                           const std::optional<std::string>& after,
                                                           std::uint64_t limit) {
  return state_.locked([&](JobState& s) {
    JobIdPage page;
    auto it = after ? s.jobs.upper_bound(*after) : s.jobs.begin();
    for (; it != s.jobs.end() && page.ids.size() < limit; ++it)
      if (CalendarDay::of(it->second.created_at) == day) page.ids.push_back(it->first);
    if (limit > 0 && page.ids.size() == limit) page.next_after = page.ids.back();
    return page;
  });
}

StoreResult<std::vector<JobRecord>> MemoryJobStore::list_unfinished_jobs() {
  return state_.locked([&](JobState& s) {
    std::vector<JobRecord> out;
    for (const auto& [id, job] : s.jobs)
      if (!is_terminal(job.status)) out.push_back(job);
    return out;
  });
}

}  // namespace ruk::store::memory
