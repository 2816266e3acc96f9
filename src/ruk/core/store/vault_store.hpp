// Data keys, connection and app secrets, OAuth tokens: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include "ruk/core/store/data_key_store.hpp"

namespace ruk::store {

// The data-key operations are what the vault needs (first writer of a version wins). Further
// operations are declared here as their areas are built; both stores implement them.
class VaultStore : public DataKeyStore {
 public:
  ~VaultStore() override = default;
};

}  // namespace ruk::store
