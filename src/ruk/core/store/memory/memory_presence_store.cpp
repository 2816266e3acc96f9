#include "ruk/core/store/memory/memory_presence_store.hpp"

#include <chrono>

#include "ruk/core/store/memory/state/presence_state.hpp"
#include "ruk/core/store/memory/state/release_gate_state.hpp"

namespace ruk::store::memory {

namespace {

constexpr std::chrono::seconds kPresenceLifetime{150};

using PresenceMap = decltype(PresenceState::entries);

// Live entries whose key starts with the organisation (and the user, when given), in key order.
std::vector<PresenceEntry> live_entries(const PresenceMap& entries, const std::string& organisation_id,
                                        const std::string* user_id, Instant now) {
  std::vector<PresenceEntry> out;
  auto it = entries.lower_bound(std::tuple(organisation_id, user_id ? *user_id : std::string(), std::string()));
  for (; it != entries.end() && std::get<0>(it->first) == organisation_id; ++it) {
    if (user_id && std::get<1>(it->first) != *user_id) break;
    if (it->second.expires_at > now) out.push_back(it->second.entry);
  }
  return out;
}

}  // namespace

MemoryPresenceStore::MemoryPresenceStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<PresenceState>()) {}

MemoryReleaseGateStore::MemoryReleaseGateStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ReleaseGateState>()) {}

StoreResult<void> MemoryPresenceStore::set_presence(const PresenceEntry& entry) {
  const Instant now = state_.store().now_monotonic();
  state_.locked([&](PresenceState& state) {
    auto& entries = state.entries;
    std::erase_if(entries, [&](const auto& item) { return item.second.expires_at <= now; });
    entries.insert_or_assign(std::tuple(entry.organisation_id, entry.user_id, entry.client_id),
                             StoredPresence{entry, now.plus(kPresenceLifetime)});
  });
  return {};
}

StoreResult<void> MemoryPresenceStore::remove_client_presence(const std::string& organisation_id,
                                                              const std::string& user_id,
                                                              const std::string& client_id) {
  state_.locked([&](PresenceState& state) { state.entries.erase(std::tuple(organisation_id, user_id, client_id)); });
  return {};
}

StoreResult<void> MemoryPresenceStore::clear_presence(const std::string& organisation_id,
                                                      const std::string& user_id) {
  state_.locked([&](PresenceState& state) {
    auto& entries = state.entries;
    auto it = entries.lower_bound(std::tuple(organisation_id, user_id, std::string()));
    while (it != entries.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == user_id)
      it = entries.erase(it);
  });
  return {};
}

StoreResult<std::vector<PresenceEntry>> MemoryPresenceStore::list_user_presence(const std::string& organisation_id,
                                                                                const std::string& user_id) {
  const Instant now = state_.store().now_monotonic();
  return state_.locked(
      [&](PresenceState& state) { return live_entries(state.entries, organisation_id, &user_id, now); });
}

StoreResult<std::vector<PresenceEntry>> MemoryPresenceStore::list_organisation_presence(
    const std::string& organisation_id) {
  const Instant now = state_.store().now_monotonic();
  return state_.locked(
      [&](PresenceState& state) { return live_entries(state.entries, organisation_id, nullptr, now); });
}

StoreResult<void> MemoryPresenceStore::set_presence_hidden(const std::string& organisation_id,
                                                           const std::string& user_id, bool hidden) {
  state_.locked([&](PresenceState& state) {
    if (hidden)
      state.hidden.emplace(organisation_id, user_id);
    else
      state.hidden.erase(std::pair(organisation_id, user_id));
  });
  return {};
}

StoreResult<bool> MemoryPresenceStore::is_presence_hidden(const std::string& organisation_id,
                                                          const std::string& user_id) {
  return state_.locked(
      [&](PresenceState& state) { return state.hidden.contains(std::pair(organisation_id, user_id)); });
}

StoreResult<std::vector<std::string>> MemoryPresenceStore::list_hidden_presence_users(
    const std::string& organisation_id) {
  return state_.locked([&](PresenceState& state) {
    std::vector<std::string> users;
    for (auto it = state.hidden.lower_bound(std::pair(organisation_id, std::string()));
         it != state.hidden.end() && it->first == organisation_id; ++it)
      users.push_back(it->second);
    return users;
  });
}

StoreResult<void> MemoryReleaseGateStore::put_release_gate_instance(const ReleaseGateInstance& instance, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  state_.locked([&](ReleaseGateState& state) {
    state.instances.insert_or_assign(std::pair(instance.service, instance.instance_id),
                                                   StoredGateInstance{instance, expiry_after(now, ttl)});
  });
  return {};
}

StoreResult<std::vector<ReleaseGateInstance>> MemoryReleaseGateStore::list_release_gate_instances() {
  const Instant now = state_.store().now_utc();
  // The map's key order is the listing order: service in its declared order, then instance id.
  return state_.locked([&](ReleaseGateState& state) {
    std::vector<ReleaseGateInstance> live;
    for (const auto& [key, stored] : state.instances)
      if (stored.expires_at > now) live.push_back(stored.instance);
    return live;
  });
}

StoreResult<void> MemoryReleaseGateStore::remove_release_gate_instance(ReleaseGateService service,
                                                                       const std::string& instance_id) {
  state_.locked([&](ReleaseGateState& state) { state.instances.erase(std::pair(service, instance_id)); });
  return {};
}

StoreResult<void> MemoryReleaseGateStore::add_release_gate_mark(const ReleaseGateMark& mark) {
  state_.locked([&](ReleaseGateState& state) { state.marks.try_emplace(mark.number, mark); });
  return {};
}

StoreResult<std::vector<ReleaseGateMark>> MemoryReleaseGateStore::list_release_gate_marks() {
  return state_.locked([&](ReleaseGateState& state) {
    std::vector<ReleaseGateMark> marks;
    for (const auto& [number, mark] : state.marks) marks.push_back(mark);
    return marks;
  });
}

}  // namespace ruk::store::memory
