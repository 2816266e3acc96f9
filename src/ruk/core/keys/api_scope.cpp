#include "ruk/core/keys/api_scope.hpp"

namespace ruk::keys {

bool scope_grants(ApiScope held, ApiScope required) {
  if (held == required) return true;
  return api_scope_name(held).ends_with(":write") && api_scope_name(required).ends_with(":read") &&
         api_scope_resource(held) == api_scope_resource(required);
}

}  // namespace ruk::keys
