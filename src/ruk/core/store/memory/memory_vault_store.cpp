#include "ruk/core/store/memory/memory_vault_store.hpp"

#include <iterator>
#include <limits>

#include "ruk/core/store/memory/state/vault_state.hpp"

namespace ruk::store::memory {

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

}  // namespace ruk::store::memory
