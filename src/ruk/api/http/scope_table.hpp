// The fixed route requirement table of API keys (method, route template, requirement).
#pragma once

#include <string_view>
#include <vector>

#include "ruk/api/http/scopes.hpp"

namespace ruk::api {

struct ScopeTableEntry {
  std::string_view method;
  std::string_view path;
  RouteScope requirement;
};

[[nodiscard]] const std::vector<ScopeTableEntry>& scope_table();

}  // namespace ruk::api
