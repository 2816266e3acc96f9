// The rollout gate: its blockers, the settings that short-circuit it, and its 30-second cache.
#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/domain/release_gate.hpp"

namespace ruk::domain {
namespace {

using namespace std::chrono_literals;

const Instant kNow = Instant::from_unix_seconds(1'800'000'000);

ReleaseMark mark(std::int32_t number, std::chrono::seconds ago) { return {"r" + std::to_string(number), kNow.minus(ago), number}; }

TEST(ReleaseGate, Blockers) {
  EXPECT_EQ(release_gate_blockers({}, {}, kNow), (std::vector<ReleaseGateBlocker>{NoRelease{}}));
  EXPECT_EQ(release_gate_blockers({}, {mark(0, 5000s), mark(-1, 5000s)}, kNow), (std::vector<ReleaseGateBlocker>{NoRelease{}}));
  EXPECT_EQ(release_gate_blockers({}, {mark(1, 1799s)}, kNow), (std::vector<ReleaseGateBlocker>{Settling{kNow.plus(1s)}}));
  EXPECT_TRUE(release_gate_blockers({}, {mark(1, 1800s)}, kNow).empty());
  EXPECT_TRUE(release_gate_blockers({}, {mark(2, 100s), mark(1, 3000s)}, kNow).empty());
  ReleaseGateInstance draining{ReleaseGateService::kJobs, "jobs-1", "draining", kNow, kNow, 0};
  ReleaseGateInstance healthy{ReleaseGateService::kApi, "api-1", "", kNow, kNow, 3};
  EXPECT_EQ(release_gate_blockers({healthy, draining}, {mark(1, 3000s)}, kNow),
            (std::vector<ReleaseGateBlocker>{InstanceBlocker{ReleaseGateService::kJobs, "jobs-1", "draining"}}));
  EXPECT_EQ(release_gate_service_name(ReleaseGateService::kSandbox), "ruk-sandbox");
}

class CountingReader final : public ReleaseGateReader {
 public:
  int reads = 0;
  bool failing = false;
  std::vector<ReleaseMark> marks{mark(1, 3000s)};
  store::StoreResult<std::vector<ReleaseGateInstance>> list_live_instances() override {
    ++reads;
    if (failing) return fail(store::StoreError::transient("store unavailable"));
    return std::vector<ReleaseGateInstance>{};
  }
  store::StoreResult<std::vector<ReleaseMark>> list_releases() override { return marks; }
};

TEST(ReleaseGate, SettingsComeFirstAndNeverReadTheStore) {
  auto reader = std::make_shared<CountingReader>();
  ReleaseGate off({false, true, true, true}, reader, std::make_shared<ManualClock>(kNow));
  EXPECT_FALSE(*off.release_gate_open());
  EXPECT_FALSE(*off.channels_available());
  EXPECT_FALSE(*off.asks_available());
  EXPECT_FALSE(*off.mirror_available());
  EXPECT_FALSE(*off.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(true); }));
  EXPECT_EQ(reader->reads, 0);

  ReleaseGate no_channels({true, false, true, true}, reader, std::make_shared<ManualClock>(kNow));
  EXPECT_TRUE(*no_channels.release_gate_open());
  EXPECT_FALSE(*no_channels.mirror_available());
  EXPECT_TRUE(*no_channels.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(); }));
  EXPECT_FALSE(*no_channels.agent_may_start_conversations([] { return store::StoreResult<std::optional<bool>>(false); }));
}

TEST(ReleaseGate, CachesForThirtySecondsAndNeverCachesErrors) {
  auto reader = std::make_shared<CountingReader>();
  auto mono = std::chrono::steady_clock::time_point{};
  ReleaseGate gate({true, true, true, true}, reader, std::make_shared<ManualClock>(kNow), [&] { return mono; });
  reader->failing = true;
  EXPECT_TRUE(gate.release_gate_open().error().is_transient());
  reader->failing = false;
  EXPECT_TRUE(*gate.release_gate_open());
  EXPECT_EQ(reader->reads, 2);
  reader->marks.clear();
  mono += 29s;
  EXPECT_TRUE(*gate.release_gate_open());
  EXPECT_EQ(reader->reads, 2);
  mono += 1s;
  EXPECT_FALSE(*gate.release_gate_open());
  EXPECT_EQ(reader->reads, 3);
}

}  // namespace
}  // namespace ruk::domain
