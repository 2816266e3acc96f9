// Durable jobs: their rows, de-duplication keys and publication markers.
#include "ruk/core/store/sqlite/job_store.hpp"

#include "ruk/base/log.hpp"
#include "ruk/core/store/job_attempt.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

StoreResult<std::optional<JobRecord>> read_live_job(Connection& conn, const std::string& id, Instant now) {
  return query_body<JobRecord>(conn, "SELECT body FROM jobs WHERE id = ?1 AND expires_ns > ?2",
                               {std::string_view(id), now.unix_nanos()});
}

StoreResult<void> write_job_row(Connection& conn, const JobRecord& job, Instant now, Ttl retention) {
  const std::string body = RUK_TRY(write_body(job));
  const std::string day = created_day(job.created_at);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO jobs (id, organisation_id, created_by, resource_id, created_at_ns, created_day, "
      "terminal, expires_ns, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {std::string_view(job.id), opt_param(job.organisation_id), opt_param(job.created_by),
       opt_param(job.resource_id), job.created_at.unix_nanos(), std::string_view(day),
       std::int64_t{is_terminal(job.status) ? 1 : 0}, expiry_after(now, retention).unix_nanos(),
       std::string_view(body)}));
  return {};
}

}  // namespace

StoreResult<std::optional<std::string>> SqliteJobStore::create_job(const JobRecord& job, Ttl retention) {
  const std::int64_t creation_expiry = expiry_after(db_->now(), retention).unix_nanos();
  return db_->with_write([&](Connection& conn) -> StoreResult<std::optional<std::string>> {
    const Instant now = db_->now();
    const std::string organisation = job.organisation_id.value_or("");
    if (job.idempotency_key) {
      auto holder = RUK_TRY(query_text(conn,
                                       "SELECT job_id FROM job_keys WHERE job_type = ?1 AND organisation_id = ?2 "
                                       "AND key = ?3 AND expires_ns > ?4",
                                       {std::string_view(job.job_type), std::string_view(organisation),
                                        std::string_view(*job.idempotency_key), now.unix_nanos()}));
      if (holder) return holder;
    }
    // Replacing a job that has not finished would run it twice or lose its attempt: the open job
    // stands for the request, decided in this write so that no worker can take it up in between.
    if (auto stored = RUK_TRY(read_live_job(conn, job.id, now)); stored && !is_terminal(stored->status))
      return std::optional<std::string>(job.id);
    if (job.idempotency_key) {
      RUK_CHECK(conn.execute(
          "INSERT OR REPLACE INTO job_keys (job_type, organisation_id, key, job_id, expires_ns) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          {std::string_view(job.job_type), std::string_view(organisation), std::string_view(*job.idempotency_key),
           std::string_view(job.id), creation_expiry}));
    }
    RUK_CHECK(write_job_row(conn, job, now, retention));
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO unpublished_jobs (id, expires_ns) VALUES (?1, ?2)",
                           {std::string_view(job.id), creation_expiry}));
    return std::optional<std::string>{};
  });
}

StoreResult<void> SqliteJobStore::mark_job_published(const std::string& job_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM unpublished_jobs WHERE id = ?1", {std::string_view(job_id)}));
    return {};
  });
}

StoreResult<std::vector<std::string>> SqliteJobStore::list_unpublished_jobs(Instant created_before,
                                                                            std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<std::string>> {
    std::vector<std::string> ids;
    RUK_CHECK(conn.query(
        "SELECT u.id FROM unpublished_jobs u LEFT JOIN jobs j ON j.id = u.id "
        "WHERE u.expires_ns > ?3 AND (j.id IS NULL OR j.created_at_ns < ?1) ORDER BY u.id LIMIT ?2",
        {created_before.unix_nanos(), clamp_limit(limit), db_->now().unix_nanos()},
        [&](const Row& row) -> StoreResult<bool> {
          ids.push_back(RUK_TRY(row.text(0)));
          return true;
        }));
    return ids;
  });
}

StoreResult<std::optional<JobRecord>> SqliteJobStore::get_job(const std::string& job_id) {
  return db_->with_read([&](Connection& conn) { return read_live_job(conn, job_id, db_->now()); });
}

StoreResult<std::optional<std::string>> SqliteJobStore::find_job_by_key(
    const std::string& job_type, const std::optional<std::string>& organisation_id, const std::string& key) {
  const std::string organisation = organisation_id.value_or("");
  return db_->with_read([&](Connection& conn) {
    return query_text(conn,
                      "SELECT job_id FROM job_keys WHERE job_type = ?1 AND organisation_id = ?2 AND key = ?3 "
                      "AND expires_ns > ?4",
                      {std::string_view(job_type), std::string_view(organisation), std::string_view(key),
                       db_->now().unix_nanos()});
  });
}

StoreResult<void> SqliteJobStore::save_job(const JobRecord& job, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const Instant t = db_->now();
    auto stored = RUK_TRY(read_live_job(conn, job.id, t));
    JobRecord copy = job;
    // A cancellation asked for while a worker saves its copy must survive that save.
    copy.cancel_requested = stored ? stored->cancel_requested : false;
    return write_job_row(conn, copy, t, retention);
  });
}

StoreResult<bool> SqliteJobStore::start_job_attempt(const JobRecord& job, std::int64_t expected_attempts,
                                                    Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    const Instant t = db_->now();
    auto stored = RUK_TRY(read_live_job(conn, job.id, t));
    if (!stored || stored->attempts != expected_attempts) return false;
    take_attempt_start(*stored, job);
    RUK_CHECK(write_job_row(conn, *stored, t, retention));
    return true;
  });
}

StoreResult<bool> SqliteJobStore::update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                                   const std::optional<std::string>& run_token, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    const Instant t = db_->now();
    auto stored = RUK_TRY(read_live_job(conn, job.id, t));
    if (!stored || !job_owned_by(*stored, attempt_token, run_token)) return false;
    take_attempt_lease(*stored, job);
    RUK_CHECK(write_job_row(conn, *stored, t, retention));
    return true;
  });
}

StoreResult<bool> SqliteJobStore::bind_job_run(const JobRecord& job, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    const Instant t = db_->now();
    auto stored = RUK_TRY(read_live_job(conn, job.id, t));
    if (!stored || stored->attempt_token != job.attempt_token) return false;
    stored->run_token = job.attempt_token;
    RUK_CHECK(write_job_row(conn, *stored, t, retention));
    return true;
  });
}

StoreResult<std::optional<std::string>> SqliteJobStore::get_job_attempt_token(const std::string& job_id) {
  auto job = get_job(job_id);
  if (!job) return fail(job.error());
  return *job ? (*job)->attempt_token : std::nullopt;
}

StoreResult<std::optional<std::string>> SqliteJobStore::get_job_run_token(const std::string& job_id) {
  auto job = get_job(job_id);
  if (!job) return fail(job.error());
  return *job ? (*job)->run_token : std::nullopt;
}

StoreResult<void> SqliteJobStore::request_job_cancel(const std::string& job_id, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const Instant t = db_->now();
    auto stored = RUK_TRY(read_live_job(conn, job_id, t));
    if (!stored) return {};
    stored->cancel_requested = true;
    return write_job_row(conn, *stored, t, retention);
  });
}

StoreResult<std::vector<JobRecord>> SqliteJobStore::list_jobs_for_resource(const std::string& resource_id,
                                                                           std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<JobRecord>(
        conn, "SELECT body FROM jobs WHERE resource_id = ?1 AND expires_ns > ?3 ORDER BY id DESC LIMIT ?2",
        {std::string_view(resource_id), clamp_limit(limit), db_->now().unix_nanos()});
  });
}

StoreResult<std::vector<JobRecord>> SqliteJobStore::list_jobs_by_creator(const std::string& organisation_id,
                                                                         const std::string& created_by,
                                                                         std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<JobRecord>(conn,
                                   "SELECT body FROM jobs WHERE organisation_id = ?1 AND created_by = ?2 "
                                   "AND expires_ns > ?4 ORDER BY id DESC LIMIT ?3",
                                   {std::string_view(organisation_id), std::string_view(created_by),
                                    clamp_limit(limit), db_->now().unix_nanos()});
  });
}

StoreResult<std::uint64_t> SqliteJobStore::purge_finished_jobs(const CalendarDay& day) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::uint64_t> {
    const auto deleted = RUK_TRY(
        conn.execute("DELETE FROM jobs WHERE created_day = ?1 AND terminal = 1 AND expires_ns > ?2",
                     {std::string_view(day.text), db_->now().unix_nanos()}));
    RUK_CHECK(conn.execute("DELETE FROM job_keys WHERE job_id NOT IN (SELECT id FROM jobs)", {}));
    return static_cast<std::uint64_t>(deleted);
  });
}

StoreResult<JobIdPage> SqliteJobStore::list_job_ids_of_day(const CalendarDay& day,
                                                           const std::optional<std::string>& after,
                                                           std::uint64_t limit) {
  const std::string after_id = after.value_or("");
  return db_->with_read([&](Connection& conn) -> StoreResult<JobIdPage> {
    JobIdPage page;
    RUK_CHECK(conn.query(
        "SELECT id FROM jobs WHERE created_day = ?1 AND expires_ns > ?2 AND id > ?3 ORDER BY id LIMIT ?4",
        {std::string_view(day.text), db_->now().unix_nanos(), std::string_view(after_id), clamp_limit(limit)},
        [&](const Row& row) -> StoreResult<bool> {
          page.ids.push_back(RUK_TRY(row.text(0)));
          return true;
        }));
    if (limit > 0 && page.ids.size() == limit) page.next_after = page.ids.back();
    return page;
  });
}

StoreResult<std::vector<JobRecord>> SqliteJobStore::list_unfinished_jobs() {
  // The start-up repair reads this once; a damaged row is skipped (and logged) rather than keep
  // the whole organisation from starting.
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<JobRecord>> {
    std::vector<JobRecord> jobs;
    RUK_CHECK(conn.query("SELECT id, body FROM jobs WHERE terminal = 0 AND expires_ns > ?1 ORDER BY id",
                         {db_->now().unix_nanos()}, [&](const Row& row) -> StoreResult<bool> {
                           const std::string id = RUK_TRY(row.text(0));
                           auto job = read_body<JobRecord>(RUK_TRY(row.text(1)));
                           if (job) jobs.push_back(std::move(*job));
                           else spdlog::error("job {} skipped: its body cannot be read: {}", id, job.error().text());
                           return true;
                         }));
    return jobs;
  });
}

}  // namespace ruk::store::sqlite
