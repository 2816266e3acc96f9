// The memory store's vault records: organisations' data keys, kept for the process's life and
// never replaced (the first writer of a version wins). Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::store::memory {

struct VaultState;

class MemoryVaultStore final : public VaultStore {
 public:
  explicit MemoryVaultStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<DataKeyRecord>> get_data_key(const std::string& organisation_id) override;
  StoreResult<DataKeyRecord> put_data_key(const DataKeyRecord& record) override;

 private:
  Area<VaultState> state_;
};

}  // namespace ruk::store::memory
