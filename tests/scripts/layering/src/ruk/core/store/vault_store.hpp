#include "ruk/core/store/store_error.hpp"
#include "ruk/core/vault/data_key_store.hpp"
