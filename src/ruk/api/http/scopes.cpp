#include "ruk/api/http/scopes.hpp"

namespace ruk::api {

std::string_view scope_name(ApiScope scope) { return events::api_scope_name(scope); }
std::string_view scope_family(ApiScope scope) { return events::api_scope_resource(scope); }
std::string_view scope_area(ApiScope scope) { return events::api_scope_resource(scope); }

std::optional<ApiScope> parse_api_scope(std::string_view name) { return events::scope_from_name(name); }

std::vector<ApiScope> key_scopes(std::span<const std::string> names) { return events::scopes_from_names(names); }

}  // namespace ruk::api
