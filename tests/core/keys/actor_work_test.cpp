#include "ruk/core/keys/actor_work.hpp"

#include <gtest/gtest.h>

namespace ruk::keys {
namespace {

store::JobRecord job(std::string id, std::string type, store::JobStatus status, std::string payload = "{}") {
  store::JobRecord j;
  j.id = std::move(id);
  j.job_type = std::move(type);
  j.status = status;
  j.payload = std::move(payload);
  return j;
}

TEST(ActorWork, CancelsOnlyUnfinishedWorkOfTheListedKinds) {
  using S = store::JobStatus;
  const std::vector<store::JobRecord> jobs = {
      job("done", "agent.turn", S::kSucceeded),
      job("purge", "files.purge", S::kRunning),
      job("turn", "agent.turn", S::kRunning),
      job("queued-run", "code.run", S::kQueued, R"({"workspace_id":"w1"})"),
      job("running-run", "code.run.reached", S::kRunning, R"({"workspace_id":"w1"})"),
      job("app", "sandbox.app", S::kRunning, R"({"instance_id":"i1"})"),
      job("app-without-instance", "sandbox.app", S::kQueued, R"({"instance_id":7})"),
      job("session", "sandbox.session", S::kQueued),
  };
  std::vector<std::string> cancelled, stopped, runs;
  ActorWorkServices services;
  services.list_jobs_by_creator = [&](const std::string&, const std::string& actor, std::uint64_t limit) {
    EXPECT_EQ(actor, "si-1");
    EXPECT_EQ(limit, 500U);
    return store::StoreResult<std::vector<store::JobRecord>>(jobs);
  };
  services.cancel_job = [&](const std::string& id) {
    cancelled.push_back(id);
    return id != "session";
  };
  services.request_app_instance_stop = [&](const std::string&, const std::string& instance, std::string_view reason) {
    EXPECT_EQ(reason, "owner_deactivated");
    stopped.push_back(instance);
  };
  services.cancel_queued_code_run = [&](const std::string&, const std::string& ws, const std::string& id, Instant) {
    runs.push_back(ws + "/" + id);
  };
  cancel_actor_work(services, "org", "si-1");
  EXPECT_EQ(cancelled, (std::vector<std::string>{"turn", "queued-run", "running-run", "session"}));
  EXPECT_EQ(stopped, (std::vector<std::string>{"i1", ""}));
  EXPECT_EQ(runs, (std::vector<std::string>{"w1/queued-run"}));
}

TEST(ActorWork, NoJobQueueOrFailedListingDoesNothing) {
  cancel_actor_work(ActorWorkServices{}, "org", "si-1");
  int cancels = 0;
  ActorWorkServices failing;
  failing.list_jobs_by_creator = [](const std::string&, const std::string&, std::uint64_t) {
    return store::StoreResult<std::vector<store::JobRecord>>(fail(store::StoreError::transient("busy")));
  };
  failing.cancel_job = [&](const std::string&) { return ++cancels > 0; };
  cancel_actor_work(failing, "org", "si-1");
  EXPECT_EQ(cancels, 0);
}

}  // namespace
}  // namespace ruk::keys
