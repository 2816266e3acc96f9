#include "ruk/core/jobs/job_queue.hpp"

#include "core/jobs/support/worker_fixture.hpp"
#include "ruk/base/json.hpp"

namespace ruk::jobs::testing {
namespace {

class JobQueueTest : public WorkerTest {};

TEST_F(JobQueueTest, RefusalsStoreNothing) {
  struct Case {
    std::string kind;
    std::optional<std::uint32_t> max_attempts;
    std::string message;
  };
  const Case cases[] = {
      {"Bad.Kind", std::nullopt, "invalid job type Bad.Kind"},
      {"x.high", 3, "invalid job type x.high"},
      {"ok.kind", 0, "max_attempts must be 1-25"},
      {"ok.kind", 26, "max_attempts must be 1-25"},
  };
  for (const Case& c : cases) {
    EnqueueOptions options;
    options.max_attempts = c.max_attempts;
    auto refused = enqueue_job(queue, c.kind, nullptr, options);
    ASSERT_FALSE(refused) << c.kind;
    EXPECT_EQ(refused.error().message, c.message);
    EXPECT_NE(refused.error().kind, EnqueueError::Kind::kStore);
  }
  EXPECT_TRUE(store->list_unfinished_jobs().value().empty());
  for (std::uint32_t n : {1u, 25u}) {
    EnqueueOptions options;
    options.max_attempts = n;
    EXPECT_EQ(stored(enqueue("ok.kind", options)).max_attempts, n);
  }
}

TEST_F(JobQueueTest, RecordTakesLimitsFromOptionsThenTheKindTable) {
  const JobRecord known = stored(enqueue("search.extract", {}, boost::json::value{{"b", 1}, {"a", 2}}));
  EXPECT_EQ(known.max_attempts, 3);
  EXPECT_EQ(known.timeout_ms, 120'000u);
  EXPECT_EQ(known.status, JobStatus::kQueued);
  EXPECT_EQ(known.payload, R"({"b":1,"a":2})");
  EXPECT_FALSE(known.not_before);

  const JobRecord unknown = stored(enqueue("not.in_table"));
  EXPECT_EQ(unknown.max_attempts, 0);
  EXPECT_EQ(unknown.timeout_ms, 0u);

  EnqueueOptions options;
  options.max_attempts = 7;
  options.timeout = std::chrono::seconds{2} + std::chrono::nanoseconds{1'500'000};
  options.delay = 5s;
  options.organisation_id = "org";
  options.created_by = "u";
  options.resource_id = "r";
  options.priority = JobPriority::kHigh;
  const JobRecord given = stored(enqueue("search.extract", options));
  EXPECT_EQ(given.max_attempts, 7);
  EXPECT_EQ(given.timeout_ms, 2001u);
  ASSERT_TRUE(given.not_before);
  EXPECT_EQ(given.not_before->since(given.created_at), 5s);
  EXPECT_EQ(given.organisation_id, "org");
  EXPECT_EQ(given.priority, JobPriority::kHigh);
  EXPECT_EQ(transport->queue_stats("search.extract", JobPriority::kHigh).queued, 1u);
}

TEST_F(JobQueueTest, IdempotencyKeyIsScopedByKindAndOrganisation) {
  EnqueueOptions options;
  options.idempotency_key = "k";
  options.organisation_id = "org";
  auto first = enqueue_job(queue, "a.kind", boost::json::value{{"v", 1}}, options).value();
  EXPECT_FALSE(first.existing);
  EXPECT_TRUE(first.created_at);

  auto again = enqueue_job(queue, "a.kind", boost::json::value{{"v", 2}}, options).value();
  EXPECT_EQ(again.id, first.id);
  EXPECT_TRUE(again.existing);
  EXPECT_FALSE(again.created_at);
  EXPECT_EQ(stored(first.id).payload, R"({"v":1})");

  EnqueueOptions other_org = options;
  other_org.organisation_id = "org2";
  EXPECT_NE(enqueue_job(queue, "a.kind", nullptr, other_org).value().id, first.id);
  EXPECT_NE(enqueue_job(queue, "b.kind", nullptr, options).value().id, first.id);
  EnqueueOptions no_org = options;
  no_org.organisation_id.reset();
  const std::string unscoped = enqueue_job(queue, "a.kind", nullptr, no_org).value().id;
  EXPECT_NE(unscoped, first.id);
  EXPECT_EQ(job_id_for_key(queue, "a.kind", std::nullopt, "k").value(), unscoped);
}

// Guards against a job running twice: an explicit id of an open job never replaces it.
TEST_F(JobQueueTest, ExplicitIdReplacesOnlyAFinishedJob) {
  EnqueueOptions options;
  options.id = "build-1";
  const auto first = enqueue_job(queue, "a.kind", boost::json::value{{"v", 1}}, options).value();
  EXPECT_FALSE(first.existing);
  const auto open = enqueue_job(queue, "a.kind", boost::json::value{{"v", 2}}, options).value();
  EXPECT_TRUE(open.existing);
  EXPECT_EQ(stored("build-1").payload, R"({"v":1})");

  JobRecord finished = stored("build-1");
  finished.status = JobStatus::kFailed;
  store->put(finished);
  const auto replaced = enqueue_job(queue, "a.kind", boost::json::value{{"v", 3}}, options).value();
  EXPECT_FALSE(replaced.existing);
  EXPECT_EQ(stored("build-1").payload, R"({"v":3})");
  EXPECT_EQ(stored("build-1").status, JobStatus::kQueued);
}

TEST_F(JobQueueTest, AnnouncementFailureLeavesTheJobUnpublishedAndIsRepairedAtStart) {
  const std::string announced = enqueue("a.kind");
  EXPECT_FALSE(store->is_unpublished(announced));

  // The transport dies: the enqueue still succeeds, the job keeps its marking.
  auto dead_transport = std::make_shared<MemoryJobTransport>();
  dead_transport->shut_down();
  const JobQueue broken{store, dead_transport, settings.retention};
  const std::string stranded = enqueue_job(broken, "a.kind", nullptr, {}).value().id;
  EXPECT_TRUE(store->is_unpublished(stranded));

  // A fresh transport after a restart gets every open job back.
  auto fresh = std::make_shared<MemoryJobTransport>();
  const JobQueue restarted{store, fresh, settings.retention};
  EXPECT_EQ(republish_open_jobs(restarted).value(), 2u);
  EXPECT_EQ(fresh->queue_stats("a.kind", JobPriority::kNormal).queued, 2u);
  EXPECT_FALSE(store->is_unpublished(stranded));
}

TEST_F(JobQueueTest, StartUpRepairFailsTurnsRequeuesRunsAndAnnouncesEveryOpenJob) {
  const auto put = [&](std::string id, std::string kind, JobStatus status) {
    JobRecord r;
    r.id = std::move(id);
    r.job_type = std::move(kind);
    r.status = status;
    r.attempts = status == JobStatus::kQueued ? 0 : 1;
    r.started_at = r.heartbeat_at = ruk::now();  // fresh: the previous process just died
    r.attempt_token = r.run_token = "r:1:1:x";
    store->put(r);
  };
  put("turn", "agent.turn", JobStatus::kRunning);
  put("running", "file.purge", JobStatus::kRunning);
  put("queued", "file.purge", JobStatus::kQueued);
  put("done", "file.purge", JobStatus::kSucceeded);

  const RepairReport report = repair_open_jobs(queue).value();
  EXPECT_EQ(report.failed_turns, 1u);
  EXPECT_EQ(report.requeued, 1u);
  EXPECT_EQ(report.announced, 2u);
  EXPECT_EQ(stored("turn").status, JobStatus::kFailed);
  EXPECT_EQ(stored("turn").error, (JobFailure{"interrupted", "Ruk was closed before the reply finished."}));
  const JobRecord requeued = stored("running");
  EXPECT_EQ(requeued.status, JobStatus::kQueued);
  EXPECT_FALSE(requeued.started_at || requeued.heartbeat_at || requeued.attempt_token || requeued.run_token);
  EXPECT_EQ(requeued.attempts, 1);
  EXPECT_EQ(transport->queue_stats("file.purge", JobPriority::kNormal).queued, 2u);
  EXPECT_EQ(transport->queue_stats("agent.turn", JobPriority::kNormal).queued, 0u);
}

TEST_F(JobQueueTest, AnnounceExistingOnlyRequeuesQueuedJobs) {
  const std::string id = enqueue("a.kind");
  auto fetched = fetch_one("a.kind");
  ASSERT_TRUE(fetched->ack());
  EXPECT_TRUE(announce_existing_job(queue, id).value().existing);
  EXPECT_EQ(transport->queue_stats("a.kind", JobPriority::kNormal).queued, 1u);
  fetch_one("a.kind")->ack().value();

  JobRecord done = stored(id);
  done.status = JobStatus::kSucceeded;
  store->put(done);
  const auto answer = announce_existing_job(queue, id).value();
  EXPECT_EQ(answer.id, id);
  EXPECT_TRUE(announce_existing_job(queue, "unknown").value().existing);
  EXPECT_EQ(transport->queue_stats("a.kind", JobPriority::kNormal).queued, 0u);
}

TEST_F(JobQueueTest, CancelFlagsAndBroadcasts) {
  auto cancels = transport->subscribe_cancels().value();
  const std::string id = enqueue("a.kind");
  JobRecord done = stored(id);
  done.status = JobStatus::kSucceeded;
  store->put(done);
  ASSERT_TRUE(cancel_job(queue, id));
  EXPECT_EQ(cancels->next({}), id);
  EXPECT_TRUE(stored(id).cancel_requested);
  EXPECT_EQ(stored(id).status, JobStatus::kSucceeded);

  store->fail_writes(store::StoreError::backend("disk"));
  auto store_failed = cancel_job(queue, id);
  ASSERT_FALSE(store_failed);
  EXPECT_EQ(store_failed.error().message(), "disk");
  store->fail_writes(std::nullopt);

  transport->shut_down();
  auto transport_failed = cancel_job(queue, id);
  ASSERT_FALSE(transport_failed);
  EXPECT_EQ(transport_failed.error().message(), "transport is down");
}

TEST_F(JobQueueTest, WaitForJob) {
  const std::string id = enqueue("a.kind");
  auto none = wait_for_job(queue, id, 0ms, 10ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(stored(id).cancel_requested) << "giving up asks for cancellation";

  const std::string other = enqueue("a.kind");
  std::thread finisher([&] {
    std::this_thread::sleep_for(30ms);
    JobRecord r = stored(other);
    r.status = JobStatus::kSucceeded;
    store->put(r);
  });
  auto finished = wait_for_job(queue, other, 5s, 5ms);
  finisher.join();
  ASSERT_TRUE(finished && *finished);
  EXPECT_EQ((*finished)->status, JobStatus::kSucceeded);

  store->fail_reads(store::StoreError::transient("busy"));
  EXPECT_FALSE(wait_for_job(queue, other, 1s, 5ms));
}

TEST_F(JobQueueTest, KindSupportFollowsAdvertisements) {
  EXPECT_FALSE(job_kind_supported(queue, "email.send"));
  ASSERT_TRUE(transport->advertise_kind("email.send"));
  EXPECT_TRUE(job_kind_supported(queue, "email.send"));
}

}  // namespace
}  // namespace ruk::jobs::testing
