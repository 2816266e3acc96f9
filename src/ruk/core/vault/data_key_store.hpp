// The store's data-key records and operations under the vault's own names: the vault depends on
// the store contracts, never the other way round.
#pragma once

#include "ruk/core/store/data_key_store.hpp"

namespace ruk::vault {

using store::data_key_state_name;
using store::DataKeyRecord;
using store::DataKeyState;
using store::DataKeyStore;

}  // namespace ruk::vault
