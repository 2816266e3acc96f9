#include "ruk/api/http/scopes.hpp"

#include <array>
#include <unordered_map>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/api/http/scope_table.hpp"

namespace ruk::api {

namespace {

std::string_view up_to_colon(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(0, colon);
}

struct TableIndex {
  std::unordered_map<std::string, RouteScope> by_key;
  TableIndex() {
    for (const auto& e : scope_table()) by_key.emplace(std::string(e.method) + ' ' + std::string(e.path), e.requirement);
  }
};

ApiError api_keys_refused() { return new_api_error(403, "insufficient_scope", "API keys can't use this endpoint"); }

}  // namespace

std::string_view scope_name(ApiScope scope) { return events::api_scope_name(scope); }
std::string_view scope_family(ApiScope scope) { return up_to_colon(scope_name(scope)); }
std::string_view scope_area(ApiScope scope) { return up_to_colon(scope_name(scope)); }

std::optional<ApiScope> parse_api_scope(std::string_view name) { return events::scope_from_name(name); }

std::vector<ApiScope> key_scopes(std::span<const std::string> names) { return events::scopes_from_names(names); }

std::optional<RouteScope> route_scope(std::string_view method, std::optional<std::string_view> route_template) {
  if (!route_template) return std::nullopt;
  static const TableIndex index;  // immutable after first use
  auto it = index.by_key.find(std::string(method) + ' ' + std::string(*route_template));
  if (it == index.by_key.end()) return std::nullopt;
  return it->second;
}

Result<void, ApiError> check_route_scope(std::optional<RouteScope> requirement, std::span<const ApiScope> scopes) {
  if (!requirement) return fail(api_keys_refused());
  switch (requirement->kind) {
    case RouteScope::Kind::kAnyKey: return {};
    case RouteScope::Kind::kScim:
      return fail(new_api_error(403, "insufficient_scope", "only SCIM tokens can use SCIM"));
    case RouteScope::Kind::kScope: {
      const ApiScope required = requirement->scope;
      for (ApiScope held : scopes) {
        if (held == required) return {};
        if (scope_name(held).ends_with(":write") && scope_name(required).ends_with(":read") &&
            scope_family(held) == scope_family(required)) {
          return {};
        }
      }
      ApiError e = new_api_error(403, "insufficient_scope", fmt::format("this API key lacks the {} scope", scope_name(required)));
      e.details = boost::json::object{{"required_scope", scope_name(required)}};
      return fail(std::move(e));
    }
    default: return fail(api_keys_refused());
  }
}

}  // namespace ruk::api
