#include "ruk/core/store/memory/memory_service_identity_store.hpp"

#include <algorithm>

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

StoreResult<void> MemoryServiceIdentityStore::create_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const OutboxEvent> events) {
  return update_service_identity(record, events);
}

StoreResult<std::optional<ServiceIdentityRecord>> MemoryServiceIdentityStore::get_service_identity(
    const std::string& organisation_id, const std::string& identity_id) {
  return store_->locked([&](MemoryState& state) -> std::optional<ServiceIdentityRecord> {
    auto org = state.service_identities.identities.find(organisation_id);
    if (org == state.service_identities.identities.end()) return std::nullopt;
    auto it = org->second.find(identity_id);
    if (it == org->second.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<ServiceIdentityRecord>> MemoryServiceIdentityStore::list_service_identities(
    const std::string& organisation_id) {
  return store_->locked([&](MemoryState& state) {
    std::vector<ServiceIdentityRecord> out;
    auto org = state.service_identities.identities.find(organisation_id);
    if (org == state.service_identities.identities.end()) return out;
    for (const auto& [id, record] : org->second) out.push_back(record);
    return out;
  });
}

StoreResult<bool> MemoryServiceIdentityStore::create_service_identity_within_limit(
    const ServiceIdentityRecord& record, std::size_t max_identities, std::span<const OutboxEvent> events) {
  return store_->locked([&](MemoryState& state) {
    if (counted_identities(state.service_identities, record.organisation_id) >= max_identities) return false;
    store_identity(state.service_identities, record);
    memory_append_outbox(state, events);
    return true;
  });
}

StoreResult<void> MemoryServiceIdentityStore::update_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const OutboxEvent> events) {
  store_->locked([&](MemoryState& state) {
    store_identity(state.service_identities, record);
    memory_append_outbox(state, events);
  });
  return {};
}

StoreResult<void> MemoryServiceIdentityStore::delete_service_identity(const ServiceIdentityRecord& record,
                                                                      std::span<const ApiKeyRecord> keys,
                                                                      std::span<const OutboxEvent> events) {
  store_->locked([&](MemoryState& state) {
    for (const ApiKeyRecord& key : keys) state.service_identities.keys.erase(key.id);
    store_identity(state.service_identities, record);
    memory_append_outbox(state, events);
  });
  return {};
}

StoreResult<std::optional<ApiKeyRecord>> MemoryServiceIdentityStore::find_key_by_hash(const std::string& key_id) {
  return store_->locked([&](MemoryState& state) -> std::optional<ApiKeyRecord> {
    auto it = state.service_identities.keys.find(key_id);
    if (it == state.service_identities.keys.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<ApiKeyRecord>> MemoryServiceIdentityStore::list_keys(const std::string& organisation_id,
                                                                             const std::string& identity_id) {
  return store_->locked([&](MemoryState& state) {
    std::vector<ApiKeyRecord> out;
    for (const auto& [id, key] : state.service_identities.keys)
      if (same_owner(key, organisation_id, identity_id)) out.push_back(key);
    std::ranges::stable_sort(out, {}, &ApiKeyRecord::id);
    return out;
  });
}

StoreResult<void> MemoryServiceIdentityStore::put_key(std::span<const ApiKeyRecord> keys,
                                                      std::span<const OutboxEvent> events) {
  store_->locked([&](MemoryState& state) {
    for (const ApiKeyRecord& key : keys) state.service_identities.keys.insert_or_assign(key.id, key);
    memory_append_outbox(state, events);
  });
  return {};
}

StoreResult<bool> MemoryServiceIdentityStore::put_key_within_limit(const ApiKeyRecord& key, std::size_t max_keys,
                                                                   std::span<const OutboxEvent> events) {
  return store_->locked([&](MemoryState& state) {
    auto& keys = state.service_identities.keys;
    const auto held = static_cast<std::size_t>(std::ranges::count_if(keys, [&](const auto& entry) {
      return same_owner(entry.second, key.organisation_id, key.service_identity_id);
    }));
    if (held >= max_keys) return false;
    keys.insert_or_assign(key.id, key);
    memory_append_outbox(state, events);
    return true;
  });
}

StoreResult<bool> MemoryServiceIdentityStore::rotate_key(const ApiKeyRecord& new_key, const ApiKeyRecord& old_key,
                                                         std::span<const OutboxEvent> events) {
  return store_->locked([&](MemoryState& state) {
    auto& keys = state.service_identities.keys;
    // A key revoked since the caller read it stays revoked: rewriting it would bring it back.
    auto old = keys.find(old_key.id);
    if (old == keys.end()) return false;
    old->second = old_key;
    keys.insert_or_assign(new_key.id, new_key);
    memory_append_outbox(state, events);
    return true;
  });
}

StoreResult<void> MemoryServiceIdentityStore::revoke_key(const ApiKeyRecord& key, std::span<const OutboxEvent> events) {
  store_->locked([&](MemoryState& state) {
    state.service_identities.keys.erase(key.id);
    memory_append_outbox(state, events);
  });
  return {};
}

StoreResult<void> MemoryServiceIdentityStore::touch_key(const ApiKeyRecord& key, Instant at,
                                                        const std::optional<std::string>& client_network,
                                                        std::span<const OutboxEvent> events) {
  store_->locked([&](MemoryState& state) {
    if (auto it = state.service_identities.keys.find(key.id); it != state.service_identities.keys.end()) {
      it->second.last_used_at = at;
      it->second.last_used_ip = client_network;
    }
    memory_append_outbox(state, events);
  });
  return {};
}

}  // namespace ruk::store::memory
