#include "ruk/core/store/memory/memory_vault_store.hpp"

#include <iterator>
#include <limits>

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/vault_state.hpp"

namespace ruk::store::memory {

namespace {

auto connection_key(const ConnectionSecretRecord& r) { return std::tuple(r.organisation_id, r.workspace_id, r.name); }
AppSecretKey app_secret_key(const AppSecretRecord& r) {
  return {r.organisation_id, r.workspace_id, r.app_id, r.name, r.holder_id};
}

}  // namespace

MemoryVaultStore::MemoryVaultStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<VaultState>()) {}

StoreResult<std::optional<DataKeyRecord>> MemoryVaultStore::get_data_key(const std::string& organisation_id) {
  return state_.locked([&](VaultState& state) -> std::optional<DataKeyRecord> {
    const auto& keys = state.data_keys;
    // The entry before the first key past the organisation holds its highest version.
    auto after = keys.upper_bound({organisation_id, std::numeric_limits<std::int32_t>::max()});
    if (after == keys.begin()) return std::nullopt;
    auto last = std::prev(after);
    if (last->first.first != organisation_id) return std::nullopt;
    return last->second;
  });
}

StoreResult<DataKeyRecord> MemoryVaultStore::put_data_key(const DataKeyRecord& record) {
  return state_.locked([&](VaultState& state) {
    return state.data_keys.try_emplace({record.organisation_id, record.version}, record).first->second;
  });
}

StoreResult<std::vector<ConnectionSecretRecord>> MemoryVaultStore::list_connection_secrets(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked([&](VaultState& state) {
    std::vector<ConnectionSecretRecord> out;
    for_each_with_prefix(state.connection_secrets, std::tie(organisation_id, workspace_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<ConnectionSecretRecord>> MemoryVaultStore::get_connection_secret(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& name) {
  return state_.locked([&](VaultState& state) {
    return copy_of(state.connection_secrets, std::tuple(organisation_id, workspace_id, name));
  });
}

StoreResult<bool> MemoryVaultStore::put_connection_secret(const ConnectionSecretRecord& record,
                                                          const std::optional<ConnectionSecretRecord>& expected,
                                                          std::span<const OutboxEvent> events) {
  return state_.locked([&](VaultState& state, LockedStore& lock) {
    auto stored = state.connection_secrets.find(connection_key(record));
    const bool first_value = stored == state.connection_secrets.end() && !expected;
    const bool current = stored != state.connection_secrets.end() && expected &&
                         stored->second.revision == expected->revision;
    if (!first_value && !current) return false;
    state.connection_secrets.insert_or_assign(connection_key(record), record);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<bool> MemoryVaultStore::delete_connection_secret(const ConnectionSecretRecord& record,
                                                             std::span<const OutboxEvent> events) {
  return state_.locked([&](VaultState& state, LockedStore& lock) {
    auto stored = state.connection_secrets.find(connection_key(record));
    if (stored == state.connection_secrets.end() || stored->second.revision != record.revision) return false;
    state.connection_secrets.erase(stored);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryVaultStore::touch_connection_secret(const std::string& organisation_id,
                                                            const std::string& workspace_id, const std::string& name,
                                                            Instant at) {
  state_.locked([&](VaultState& state) {
    auto stored = state.connection_secrets.find(std::tuple(organisation_id, workspace_id, name));
    if (stored != state.connection_secrets.end()) stored->second.last_used_at = at;
  });
  return {};
}

StoreResult<std::vector<AppSecretRecord>> MemoryVaultStore::list_app_secrets(const std::string& organisation_id,
                                                                             const std::string& workspace_id) {
  return state_.locked([&](VaultState& state) {
    std::vector<AppSecretRecord> out;
    for_each_with_prefix(state.app_secrets, std::tie(organisation_id, workspace_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<AppSecretRecord>> MemoryVaultStore::get_app_secret(const std::string& organisation_id,
                                                                             const std::string& workspace_id,
                                                                             const std::string& app_id,
                                                                             const std::string& name,
                                                                             const std::string& holder_id) {
  return state_.locked([&](VaultState& state) {
    return copy_of(state.app_secrets, AppSecretKey{organisation_id, workspace_id, app_id, name, holder_id});
  });
}

StoreResult<void> MemoryVaultStore::put_app_secret(const AppSecretRecord& record, std::span<const OutboxEvent> events) {
  state_.locked([&](VaultState& state, LockedStore& lock) {
    state.app_secrets.insert_or_assign(app_secret_key(record), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<bool> MemoryVaultStore::delete_app_secret(const AppSecretRecord& record,
                                                      std::span<const OutboxEvent> events) {
  return state_.locked([&](VaultState& state, LockedStore& lock) {
    auto stored = state.app_secrets.find(app_secret_key(record));
    if (stored != state.app_secrets.end()) {
      if (stored->second.stamp != record.stamp) return false;
      state.app_secrets.erase(stored);
    } else if (record.stamp) {
      return false;  // the caller read a version that is gone
    }
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryVaultStore::put_oauth_token(const OAuthTokenRecord& record) {
  state_.locked([&](VaultState& state) { state.oauth_tokens.insert_or_assign(record.id, record); });
  return {};
}

StoreResult<std::optional<OAuthTokenRecord>> MemoryVaultStore::get_oauth_token(const std::string& id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](VaultState& state) -> std::optional<OAuthTokenRecord> {
    auto token = copy_of(state.oauth_tokens, id);
    if (token && !(token->expires_at > now)) return std::nullopt;
    return token;
  });
}

StoreResult<void> MemoryVaultStore::delete_oauth_token(const std::string& id) {
  state_.locked([&](VaultState& state) { state.oauth_tokens.erase(id); });
  return {};
}

}  // namespace ruk::store::memory
