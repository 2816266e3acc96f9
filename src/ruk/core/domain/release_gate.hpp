// The rollout gate of the conversations-with-people features: each is switched on by its setting,
// and the family stays off until a release rollout has settled (a release recorded at least 30
// minutes ago and no live service instance reporting a level of 0 or less). The evaluated answer
// is cached for 30 seconds. A ReleaseGate is shared by all copies of the application state; its
// cache has its own lock, never held across a store read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::domain {

struct NoRelease {
  friend bool operator==(const NoRelease&, const NoRelease&) = default;
};
struct Settling {
  Instant until;
  friend bool operator==(const Settling&, const Settling&) = default;
};
struct InstanceBlocker {
  store::ReleaseGateService service;
  std::string name;
  std::string detail;
  friend bool operator==(const InstanceBlocker&, const InstanceBlocker&) = default;
};
using ReleaseGateBlocker = std::variant<NoRelease, Settling, InstanceBlocker>;

inline constexpr std::chrono::seconds kReleaseSettlingTime{1800};
inline constexpr std::chrono::seconds kReleaseGateCacheLifetime{30};

// Why the gate is closed; empty when it is open.
[[nodiscard]] std::vector<ReleaseGateBlocker> release_gate_blockers(const std::vector<store::ReleaseGateInstance>& instances,
                                                                    const std::vector<store::ReleaseGateMark>& marks,
                                                                    Instant now);

struct ConversationFeatureSettings {
  bool people = false;    // CONVERSATIONS_PEOPLE_ENABLED
  bool channels = false;  // CONVERSATIONS_CHANNELS_ENABLED
  bool asks = false;      // CONVERSATIONS_ASKS_ENABLED
  bool mirror = false;    // CONVERSATIONS_MIRROR_ENABLED
};

class ReleaseGate {
 public:
  using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

  ReleaseGate(ConversationFeatureSettings settings, std::shared_ptr<store::ReleaseGateStore> store,
              std::shared_ptr<const Clock> clock, MonotonicNow monotonic_now = {});

  // Settings are read first, so a feature that is off never costs a store read.
  [[nodiscard]] store::StoreResult<bool> release_gate_open();
  [[nodiscard]] store::StoreResult<bool> channels_available();
  [[nodiscard]] store::StoreResult<bool> asks_available();
  [[nodiscard]] store::StoreResult<bool> mirror_available();
  // With asks available: the agent's profile flag, or true when it has no profile.
  [[nodiscard]] store::StoreResult<bool> agent_may_start_conversations(
      const std::function<store::StoreResult<std::optional<bool>>()>& read_profile_flag);

 private:
  ConversationFeatureSettings settings_;
  std::shared_ptr<store::ReleaseGateStore> store_;
  std::shared_ptr<const Clock> clock_;
  MonotonicNow monotonic_now_;
  std::mutex cache_mutex_;
  std::optional<std::pair<std::chrono::steady_clock::time_point, bool>> cache_;
};

}  // namespace ruk::domain
