#include "ruk/api/http/scopes.hpp"

namespace ruk::api {

namespace {

std::string_view up_to_colon(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(0, colon);
}

}  // namespace

std::string_view scope_name(ApiScope scope) { return events::api_scope_name(scope); }
std::string_view scope_family(ApiScope scope) { return up_to_colon(scope_name(scope)); }
std::string_view scope_area(ApiScope scope) { return up_to_colon(scope_name(scope)); }

std::optional<ApiScope> parse_api_scope(std::string_view name) { return events::scope_from_name(name); }

std::vector<ApiScope> key_scopes(std::span<const std::string> names) { return events::scopes_from_names(names); }

}  // namespace ruk::api
