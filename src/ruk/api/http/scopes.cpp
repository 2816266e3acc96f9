#include "ruk/api/http/scopes.hpp"

#include <array>
#include <unordered_map>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/api/http/scope_table.hpp"

namespace ruk::api {

namespace {

constexpr std::array<std::string_view, 16> kScopeNames{
    "workspaces:read",    "files:read",     "files:write",     "conversations:read", "conversations:write",
    "code_runs:read",     "code_runs:write", "share_links:read", "share_links:write", "channels:read",
    "channels:write",     "workflows:read", "workflows:write",  "workflows:run",     "records:read",
    "records:write",
};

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

std::string_view scope_name(ApiScope scope) { return kScopeNames[static_cast<std::size_t>(scope)]; }
std::string_view scope_family(ApiScope scope) { return up_to_colon(scope_name(scope)); }
std::string_view scope_area(ApiScope scope) { return up_to_colon(scope_name(scope)); }

std::optional<ApiScope> parse_api_scope(std::string_view name) {
  for (std::size_t i = 0; i < kScopeNames.size(); ++i) {
    if (kScopeNames[i] == name) return static_cast<ApiScope>(i);
  }
  return std::nullopt;
}

std::vector<ApiScope> key_scopes(std::span<const std::string> names) {
  std::vector<ApiScope> out;
  for (const auto& n : names) {
    if (auto s = parse_api_scope(n)) out.push_back(*s);
  }
  return out;
}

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
