#include "ruk/core/store/memory/memory_vault_store.hpp"

#include <iterator>
#include <limits>

namespace ruk::store::memory {

StoreResult<std::optional<DataKeyRecord>> MemoryVaultStore::get_data_key(const std::string& organisation_id) {
  return store_->locked([&](MemoryState& state) -> std::optional<DataKeyRecord> {
    const auto& keys = state.vault.data_keys;
    // The entry before the first key past the organisation holds its highest version.
    auto after = keys.upper_bound({organisation_id, std::numeric_limits<std::int32_t>::max()});
    if (after == keys.begin()) return std::nullopt;
    auto last = std::prev(after);
    if (last->first.first != organisation_id) return std::nullopt;
    return last->second;
  });
}

StoreResult<DataKeyRecord> MemoryVaultStore::put_data_key(const DataKeyRecord& record) {
  return store_->locked([&](MemoryState& state) {
    return state.vault.data_keys.try_emplace({record.organisation_id, record.version}, record).first->second;
  });
}

}  // namespace ruk::store::memory
