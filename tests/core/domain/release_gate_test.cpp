// The rollout gate: its blockers, the settings that short-circuit it, and its 30-second cache,
// over the memory store's release-gate store.
#include <gtest/gtest.h>

#include <atomic>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::domain {
namespace {

using namespace std::chrono_literals;
using store::ReleaseGateInstance;
using store::ReleaseGateMark;
using store::ReleaseGateService;

const Instant kNow = Instant::from_unix_seconds(1'800'000'000);

ReleaseGateMark mark(std::int32_t number, std::chrono::seconds ago) {
  return {"r" + std::to_string(number), kNow.minus(ago), number};
}

TEST(ReleaseGate, Blockers) {
  EXPECT_EQ(release_gate_blockers({}, {}, kNow), (std::vector<ReleaseGateBlocker>{NoRelease{}}));
  EXPECT_EQ(release_gate_blockers({}, {mark(0, 5000s), mark(-1, 5000s)}, kNow), (std::vector<ReleaseGateBlocker>{NoRelease{}}));
  EXPECT_EQ(release_gate_blockers({}, {mark(1, 1799s)}, kNow), (std::vector<ReleaseGateBlocker>{Settling{kNow.plus(1s)}}));
  EXPECT_TRUE(release_gate_blockers({}, {mark(1, 1800s)}, kNow).empty());
  EXPECT_TRUE(release_gate_blockers({}, {mark(2, 100s), mark(1, 3000s)}, kNow).empty());
  ReleaseGateInstance draining{ReleaseGateService::kRukJobs, "jobs-1", "draining", kNow, kNow, 0};
  ReleaseGateInstance healthy{ReleaseGateService::kRukApi, "api-1", "", kNow, kNow, 3};
  EXPECT_EQ(release_gate_blockers({healthy, draining}, {mark(1, 3000s)}, kNow),
            (std::vector<ReleaseGateBlocker>{InstanceBlocker{ReleaseGateService::kRukJobs, "jobs-1", "draining"}}));
}

// The memory store's gate store, counting the reads and able to fail them.
class CountingGateStore final : public store::ReleaseGateStore {
 public:
  explicit CountingGateStore(std::shared_ptr<ManualClock> clock)
      : inner(store::memory::MemoryStore::new_stores({clock, clock}).release_gate_store) {}
  store::StoreResult<void> put_release_gate_instance(const ReleaseGateInstance& i, store::Ttl ttl) override {
    return inner->put_release_gate_instance(i, ttl);
  }
  store::StoreResult<std::vector<ReleaseGateInstance>> list_release_gate_instances() override {
    ++reads;
    if (failing) return fail(store::StoreError::transient("store unavailable"));
    return inner->list_release_gate_instances();
  }
  store::StoreResult<void> remove_release_gate_instance(ReleaseGateService s, const std::string& id) override {
    return inner->remove_release_gate_instance(s, id);
  }
  store::StoreResult<void> add_release_gate_mark(const ReleaseGateMark& m) override { return inner->add_release_gate_mark(m); }
  store::StoreResult<std::vector<ReleaseGateMark>> list_release_gate_marks() override { return inner->list_release_gate_marks(); }

  std::shared_ptr<store::ReleaseGateStore> inner;
  std::atomic<int> reads{0};
  std::atomic<bool> failing{false};
};

TEST(ReleaseGate, SettingsComeFirstAndNeverReadTheStore) {
  auto clock = std::make_shared<ManualClock>(kNow);
  auto gates = std::make_shared<CountingGateStore>(clock);
  ASSERT_TRUE(gates->add_release_gate_mark(mark(1, 3000s)));
  ReleaseGate off({false, true, true, true}, gates, clock);
  EXPECT_FALSE(*off.release_gate_open());
  EXPECT_FALSE(*off.channels_available());
  EXPECT_FALSE(*off.asks_available());
  EXPECT_FALSE(*off.mirror_available());
  EXPECT_FALSE(*off.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(true); }));
  EXPECT_EQ(gates->reads.load(), 0);

  ReleaseGate no_channels({true, false, true, true}, gates, clock);
  EXPECT_TRUE(*no_channels.release_gate_open());
  EXPECT_FALSE(*no_channels.mirror_available());
  EXPECT_TRUE(*no_channels.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(); }));
  EXPECT_FALSE(*no_channels.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(false); }));
}

TEST(ReleaseGate, LiveInstancesCloseItAndExpiredOnesDoNot) {
  auto clock = std::make_shared<ManualClock>(kNow);
  auto gates = std::make_shared<CountingGateStore>(clock);
  ASSERT_TRUE(gates->add_release_gate_mark(mark(1, 3000s)));
  ASSERT_TRUE(gates->put_release_gate_instance({ReleaseGateService::kRukApi, "api-1", "starting", kNow, kNow, 0}, 60s));
  auto mono = std::chrono::steady_clock::time_point{};
  ReleaseGate gate({true, true, true, true}, gates, clock, [&] { return mono; });
  EXPECT_FALSE(*gate.release_gate_open());
  clock->advance(61s);
  mono += 30s;
  EXPECT_TRUE(*gate.release_gate_open());
}

TEST(ReleaseGate, CachesForThirtySecondsAndNeverCachesErrors) {
  auto clock = std::make_shared<ManualClock>(kNow);
  auto gates = std::make_shared<CountingGateStore>(clock);
  ASSERT_TRUE(gates->add_release_gate_mark(mark(1, 3000s)));
  auto mono = std::chrono::steady_clock::time_point{};
  ReleaseGate gate({true, true, true, true}, gates, clock, [&] { return mono; });
  gates->failing = true;
  EXPECT_TRUE(gate.release_gate_open().error().is_transient());
  gates->failing = false;
  EXPECT_TRUE(*gate.release_gate_open());
  EXPECT_EQ(gates->reads.load(), 2);
  ASSERT_TRUE(gates->put_release_gate_instance({ReleaseGateService::kRukJobs, "jobs-1", "draining", kNow, kNow, 0}, 1h));
  mono += 29s;
  EXPECT_TRUE(*gate.release_gate_open());
  EXPECT_EQ(gates->reads.load(), 2);
  mono += 1s;
  EXPECT_FALSE(*gate.release_gate_open());
  EXPECT_EQ(gates->reads.load(), 3);
}

}  // namespace
}  // namespace ruk::domain
