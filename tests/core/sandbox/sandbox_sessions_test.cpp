// Sandbox sessions: ids pinned by vectors computed apart from this code, the choice between the
// caller's own session, taking another principal's over and the next generation, and the
// refusals that come before anything is written.
#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/sandbox/sandbox_sessions.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/sandbox_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::sandbox {
namespace {

TEST(SandboxSessionIds, AreDerivedAsPinned) {
  EXPECT_EQ(derive_session_id("c1", "u1", 1, "2026-12-18"), "913d42a6-1c36-4e18-bf37-5b6c04714122");
  EXPECT_EQ(derive_session_id("c1", "u1", 2, "913d42a6-1c36-4e18-bf37-5b6c04714122"),
            "542eca2c-96bc-49c2-8fbd-92d76cb613c6");
  EXPECT_EQ(derive_session_id("conv", "svc-identity", 7, "x"), "ac1c5025-8ec8-41fc-9cbe-2a721f4496b5");
  // The UTC day, whatever the machine's zone: one nanosecond before midnight is still that day.
  EXPECT_EQ(first_session_seed(*parse_rfc3339("2026-12-18T23:59:59.999999999Z")), "2026-12-18");
  EXPECT_EQ(parse_session_state("paused"), SessionState::kStopped);
}

struct SessionsTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parse_rfc3339("2026-12-18T10:00:00Z"));
  std::shared_ptr<store::memory::MemoryStore> memory =
      store::memory::MemoryStore::create(store::memory::MemoryClocks{clock, clock});
  store::Stores stores = memory->stores();
  std::shared_ptr<jobs::MemoryJobTransport> transport = std::make_shared<jobs::MemoryJobTransport>();
  jobs::JobQueue queue{stores.job_store, transport};
  std::vector<std::string> awaited;
  SessionServices services{*stores.sandbox_store,
                           *stores.workspace_store,
                           *stores.sandbox_environment_store,
                           &queue,
                           *clock,
                           EnvironmentSettings{},
                           CodeExecutionSettings{},
                           {{"s", "small", {}}, {"m", "big", {}}},
                           kDefaultSessionLifetime,
                           [this](const std::string& job) { awaited.push_back(job); }};

  SessionsTest() {
    store::WorkspaceRecord space;
    space.organisation_id = "o";
    space.id = "w";
    space.name = "W";
    EXPECT_TRUE(stores.workspace_store->create_workspace(space, {}, {}));
  }
  SandboxResult<store::SandboxSessionRecord> ensure(const std::string& principal,
                                                    std::optional<AgentSandboxNeeds> needs = std::nullopt) {
    return ensure_sandbox_session(services, SessionCaller{principal, "user", std::nullopt}, "o", "w", "c1", needs);
  }
  std::size_t events() {
    std::size_t n = 0;
    for (std::int32_t shard = 0; shard < 16; ++shard)
      n += stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 100)->events.size();
    return n;
  }
};

TEST_F(SessionsTest, OwnSessionTakeOverAndNextGeneration) {
  auto first = ensure("u1");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->session_id, "913d42a6-1c36-4e18-bf37-5b6c04714122");
  EXPECT_EQ(first->generation, 1);
  EXPECT_EQ(first->state, "starting");
  EXPECT_EQ(first->expires_at, first->created_at.plus(std::chrono::hours{4}));
  auto job = stores.job_store->get_job(first->session_id);
  ASSERT_TRUE(job && *job);
  EXPECT_EQ((*job)->job_type, "sandbox.session");
  EXPECT_EQ(events(), 1u);

  auto again = ensure("u1");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(events(), 1u);

  // Another person never joins: the session is taken over and the next generation starts.
  auto taken = ensure("u2");
  ASSERT_TRUE(taken) << taken.error().message();
  EXPECT_EQ(awaited, std::vector<std::string>{first->session_id});
  EXPECT_EQ(taken->principal_id, "u2");
  EXPECT_EQ(taken->generation, 2);
  EXPECT_EQ(taken->session_id, derive_session_id("c1", "u2", 2, first->session_id));
  EXPECT_EQ((*stores.job_store->get_job(first->session_id))->cancel_requested, true);

  // Past its end a session is not live whatever its state says.
  clock->advance(std::chrono::hours{5});
  auto expired = ensure("u2");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->generation, 3);
}

TEST_F(SessionsTest, RefusalsComeBeforeAnyWrite) {
  services.limits.max_concurrent_sessions = 0;
  auto busy = ensure("u1");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().status(), 429);
  services.limits.max_concurrent_sessions = 20;

  ASSERT_TRUE(transport->store_value(kCapabilityKey,
                                     R"({"available":true,"checked_at":"2026-12-18T10:00:00Z","unavailable_pools":["big"]})"));
  auto size = ensure("u1", AgentSandboxNeeds{std::nullopt, "m"});
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().code(), "sandbox_tier_unavailable");
  auto environment = ensure("u1", AgentSandboxNeeds{"nowhere", std::nullopt});
  ASSERT_FALSE(environment);
  EXPECT_EQ(environment.error().code(), "environment_not_found");

  services.jobs = nullptr;
  auto no_queue = ensure("u1");
  ASSERT_FALSE(no_queue);
  EXPECT_EQ(no_queue.error().status(), 503);
  EXPECT_FALSE(*stores.sandbox_store->get_sandbox_session("o", "c1"));
  EXPECT_EQ(events(), 0u);

  services.jobs = &queue;
  auto agent = ensure("u1", AgentSandboxNeeds{std::nullopt, "s"});
  ASSERT_TRUE(agent);
  EXPECT_EQ((*stores.job_store->get_job(agent->session_id))->job_type, "sandbox.agent_session");
  auto missing_space = ensure_sandbox_session(services, SessionCaller{"u1", "user", std::nullopt}, "o", "w9", "c2", std::nullopt);
  ASSERT_FALSE(missing_space);
  EXPECT_EQ(missing_space.error().status(), 404);
}

}  // namespace
}  // namespace ruk::sandbox
