// Organisations' data keys held in process memory, for installations whose data keys must not
// outlive the process (the Local organisation draws a new master key at every start, so keys of
// an earlier run could not be unwrapped anyway). First writer of an (organisation, version) wins.
// Safe from any thread: one lock, held for one lookup or insertion.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ruk/core/vault/data_key_store.hpp"

namespace ruk::vault {

class InMemoryDataKeys final : public DataKeyStore {
 public:
  [[nodiscard]] store::StoreResult<std::optional<DataKeyRecord>> get_data_key(const std::string& organisation_id) override;
  [[nodiscard]] store::StoreResult<DataKeyRecord> put_data_key(const DataKeyRecord& record) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::int32_t>, DataKeyRecord> keys_;
};

}  // namespace ruk::vault
