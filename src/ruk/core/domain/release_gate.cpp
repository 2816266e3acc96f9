#include "ruk/core/domain/release_gate.hpp"

#include <algorithm>

namespace ruk::domain {

std::vector<ReleaseGateBlocker> release_gate_blockers(const std::vector<store::ReleaseGateInstance>& instances,
                                                      const std::vector<store::ReleaseGateMark>& marks, Instant now) {
  std::vector<ReleaseGateBlocker> blockers;
  std::optional<Instant> earliest;
  for (const auto& mark : marks) {
    if (mark.number > 0 && (!earliest || mark.at < *earliest)) earliest = mark.at;
  }
  if (!earliest) {
    blockers.emplace_back(NoRelease{});
  } else if (Instant until = earliest->plus(kReleaseSettlingTime); now < until) {
    blockers.emplace_back(Settling{until});
  }
  for (const auto& instance : instances) {
    if (instance.number <= 0) blockers.emplace_back(InstanceBlocker{instance.service, instance.instance_id, instance.detail});
  }
  return blockers;
}

ReleaseGate::ReleaseGate(ConversationFeatureSettings settings, std::shared_ptr<store::ReleaseGateStore> store,
                         std::shared_ptr<const Clock> clock, MonotonicNow monotonic_now)
    : settings_(settings),
      store_(std::move(store)),
      clock_(std::move(clock)),
      monotonic_now_(monotonic_now ? std::move(monotonic_now) : MonotonicNow([] { return std::chrono::steady_clock::now(); })) {}

store::StoreResult<bool> ReleaseGate::release_gate_open() {
  if (!settings_.people) return false;
  {
    std::lock_guard lock(cache_mutex_);
    if (cache_) {
      auto age = std::chrono::duration_cast<std::chrono::seconds>(monotonic_now_() - cache_->first);
      if (age < kReleaseGateCacheLifetime) return cache_->second;
    }
  }
  auto instances = store_->list_release_gate_instances();
  if (!instances) return fail(std::move(instances).error());
  auto marks = store_->list_release_gate_marks();
  if (!marks) return fail(std::move(marks).error());
  const bool open = release_gate_blockers(*instances, *marks, clock_->now()).empty();
  std::lock_guard lock(cache_mutex_);
  cache_ = std::pair{monotonic_now_(), open};
  return open;
}

store::StoreResult<bool> ReleaseGate::channels_available() {
  if (!settings_.channels) return false;
  return release_gate_open();
}

store::StoreResult<bool> ReleaseGate::asks_available() {
  if (!settings_.asks) return false;
  return release_gate_open();
}

store::StoreResult<bool> ReleaseGate::mirror_available() {
  if (!settings_.mirror || !settings_.channels) return false;
  return release_gate_open();
}

store::StoreResult<bool> ReleaseGate::agent_may_start_conversations(
    const std::function<store::StoreResult<std::optional<bool>>()>& read_profile_flag) {
  auto asks = asks_available();
  if (!asks || !*asks) return asks;
  auto flag = read_profile_flag();
  if (!flag) return fail(std::move(flag).error());
  return flag->value_or(true);
}

}  // namespace ruk::domain
