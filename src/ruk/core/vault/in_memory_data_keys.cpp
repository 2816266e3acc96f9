#include "ruk/core/vault/in_memory_data_keys.hpp"

namespace ruk::vault {

store::StoreResult<std::optional<DataKeyRecord>> InMemoryDataKeys::get_data_key(const std::string& organisation_id) {
  std::lock_guard lock(mutex_);
  // Keys order by organisation, then version: the last of the organisation's is the highest.
  auto it = keys_.lower_bound({organisation_id, INT32_MAX});
  if (it != keys_.end() && it->first.first == organisation_id) return std::optional<DataKeyRecord>(it->second);
  if (it == keys_.begin()) return std::optional<DataKeyRecord>();
  --it;
  if (it->first.first != organisation_id) return std::optional<DataKeyRecord>();
  return std::optional<DataKeyRecord>(it->second);
}

store::StoreResult<DataKeyRecord> InMemoryDataKeys::put_data_key(const DataKeyRecord& record) {
  std::lock_guard lock(mutex_);
  return keys_.try_emplace({record.organisation_id, record.version}, record).first->second;
}

}  // namespace ruk::vault
