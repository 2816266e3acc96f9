// Organisations' data keys as the store keeps them, and the two operations the vault needs of
// them. The first writer of an (organisation, version) wins: put_data_key answers whatever is
// stored there after the call, which is how racing first seals settle on one key.
// Implementations are safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

enum class DataKeyState { active, disabled, destroyed };

[[nodiscard]] constexpr std::string_view data_key_state_name(DataKeyState state) {
  switch (state) {
    case DataKeyState::active: return "active";
    case DataKeyState::disabled: return "disabled";
    case DataKeyState::destroyed: return "destroyed";
  }
  return "unknown";
}

struct DataKeyRecord {
  std::string organisation_id;
  std::string wrapped_by;   // the KeyWrapper's name; "local" for keys of this system
  std::string wrapped_key;  // the 32-byte key as a sealed box under the master key
  Instant created_at;
  std::int32_t version = 1;
  DataKeyState state = DataKeyState::active;
  friend bool operator==(const DataKeyRecord&, const DataKeyRecord&) = default;
};

class DataKeyStore {
 public:
  virtual ~DataKeyStore() = default;
  // The organisation's record with the highest version, whatever its state; none without one.
  [[nodiscard]] virtual StoreResult<std::optional<DataKeyRecord>> get_data_key(const std::string& organisation_id) = 0;
  // Inserts only when (organisation, version) is free; answers the record stored there after the call.
  [[nodiscard]] virtual StoreResult<DataKeyRecord> put_data_key(const DataKeyRecord& record) = 0;
};

}  // namespace ruk::store
