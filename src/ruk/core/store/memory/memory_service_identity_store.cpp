#include "ruk/core/store/memory/memory_service_identity_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/state/service_identity_state.hpp"

namespace ruk::store::memory {

namespace {

void store_identity(ServiceIdentityState& state, const ServiceIdentityRecord& record) {
  state.identities[record.organisation_id].insert_or_assign(record.id, record);
}

// Identities that hold a place under the organisation's cap: neither deleted nor a space's own.
std::size_t counted_identities(const ServiceIdentityState& state, const std::string& organisation_id) {
  auto org = state.identities.find(organisation_id);
  if (org == state.identities.end()) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(org->second, [](const auto& entry) {
    return entry.second.status != ServiceIdentityStatus::kDeleted && !entry.second.workspace_id;
  }));
}

bool same_owner(const ApiKeyRecord& key, const std::string& organisation_id, const std::string& identity_id) {
  return key.organisation_id == organisation_id && key.service_identity_id == identity_id;
}

}  // namespace

MemoryServiceIdentityStore::MemoryServiceIdentityStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ServiceIdentityState>()) {}

StoreResult<void> MemoryServiceIdentityStore::create_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const OutboxEvent> events) {
  return update_service_identity(record, events);
}

StoreResult<std::optional<ServiceIdentityRecord>> MemoryServiceIdentityStore::get_service_identity(
    const std::string& organisation_id, const std::string& identity_id) {
  return state_.locked([&](ServiceIdentityState& state) -> std::optional<ServiceIdentityRecord> {
    auto org = state.identities.find(organisation_id);
    if (org == state.identities.end()) return std::nullopt;
    auto it = org->second.find(identity_id);
    if (it == org->second.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<ServiceIdentityRecord>> MemoryServiceIdentityStore::list_service_identities(
    const std::string& organisation_id) {
  return state_.locked([&](ServiceIdentityState& state) {
    std::vector<ServiceIdentityRecord> out;
    auto org = state.identities.find(organisation_id);
    if (org == state.identities.end()) return out;
    for (const auto& [id, record] : org->second) out.push_back(record);
    return out;
  });
}

StoreResult<bool> MemoryServiceIdentityStore::create_service_identity_within_limit(
    const ServiceIdentityRecord& record, std::size_t max_identities, std::span<const OutboxEvent> events) {
  return state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    if (counted_identities(state, record.organisation_id) >= max_identities) return false;
    store_identity(state, record);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryServiceIdentityStore::update_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    store_identity(state, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryServiceIdentityStore::delete_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const ApiKeyRecord> keys,
                                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    for (const ApiKeyRecord& key : keys) state.keys.erase(key.id);
    store_identity(state, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ApiKeyRecord>> MemoryServiceIdentityStore::find_key_by_hash(const std::string& key_id) {
  return state_.locked([&](ServiceIdentityState& state) -> std::optional<ApiKeyRecord> {
    auto it = state.keys.find(key_id);
    if (it == state.keys.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<ApiKeyRecord>> MemoryServiceIdentityStore::list_keys(const std::string& organisation_id,
                                                                             const std::string& identity_id) {
  return state_.locked([&](ServiceIdentityState& state) {
    std::vector<ApiKeyRecord> out;
    for (const auto& [id, key] : state.keys)
      if (same_owner(key, organisation_id, identity_id)) out.push_back(key);
    std::ranges::stable_sort(out, {}, &ApiKeyRecord::id);
    return out;
  });
}

StoreResult<void> MemoryServiceIdentityStore::put_key(std::span<const ApiKeyRecord> keys,
                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    for (const ApiKeyRecord& key : keys) state.keys.insert_or_assign(key.id, key);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<bool> MemoryServiceIdentityStore::put_key_within_limit(const ApiKeyRecord& key, std::size_t max_keys,
                                                                   std::span<const OutboxEvent> events) {
  return state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    auto& keys = state.keys;
    const auto held = static_cast<std::size_t>(std::ranges::count_if(keys, [&](const auto& entry) {
      return same_owner(entry.second, key.organisation_id, key.service_identity_id);
    }));
    if (held >= max_keys) return false;
    keys.insert_or_assign(key.id, key);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<bool> MemoryServiceIdentityStore::rotate_key(const ApiKeyRecord& new_key, const ApiKeyRecord& old_key,
                                                         std::span<const OutboxEvent> events) {
  return state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    auto& keys = state.keys;
    // A key revoked since the caller read it stays revoked: rewriting it would bring it back.
    auto old = keys.find(old_key.id);
    if (old == keys.end()) return false;
    old->second = old_key;
    keys.insert_or_assign(new_key.id, new_key);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryServiceIdentityStore::revoke_key(const ApiKeyRecord& key, std::span<const OutboxEvent> events) {
  state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    state.keys.erase(key.id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryServiceIdentityStore::touch_key(const ApiKeyRecord& key, Instant at,
                                                        const std::optional<std::string>& client_network,
                                                        std::span<const OutboxEvent> events) {
  state_.locked([&](ServiceIdentityState& state, LockedStore& lock) {
    if (auto it = state.keys.find(key.id); it != state.keys.end()) {
      it->second.last_used_at = at;
      it->second.last_used_ip = client_network;
    }
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
