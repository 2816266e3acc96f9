#include "ruk/core/keys/app_token_access.hpp"

#include <algorithm>
#include <array>

#include "ruk/core/keys/route_rules.hpp"

namespace ruk::keys {
namespace {

struct OwnRoute {
  std::string_view method;
  std::string_view rest;
  AppTokenRoute route;
};

constexpr std::array<OwnRoute, 5> kOwnRoutes = {{
    {"GET", "/apps/{app_id}/instances/{instance_id}", {false, AppTokenRouteKind::instance}},
    {"POST", "/conversations/{conversation_id}/messages", {true, AppTokenRouteKind::conversation}},
    {"POST", "/apps/{app_id}/instances/{instance_id}/decisions", {false, AppTokenRouteKind::instance}},
    {"POST", "/apps/{app_id}/instances/{instance_id}/images", {true, AppTokenRouteKind::instance}},
    {"GET", "/apps/{app_id}/instances/{instance_id}/secrets/{name}/token", {false, AppTokenRouteKind::instance}},
}};

constexpr std::array<std::string_view, 7> kCollectionRoutes = {
    "/collections/{name}",
    "/collections/{name}/schema",
    "/collections/{name}/records/query",
    "/collections/{name}/records",
    "/collections/{name}/records/by-key/{value}",
    "/collections/{name}/records/{record_id}",
    "/collections/{name}/records/{record_id}/comments",
};

AppTokenRefusal forbidden(std::string message) {
  return {AppTokenRefusal::Kind::kInsufficientScope, std::move(message)};
}
AppTokenRefusal not_found(std::string_view noun) {
  return {AppTokenRefusal::Kind::kNotFound, std::string(noun) + " not found"};
}

bool equals(std::optional<std::string_view> a, std::string_view b) { return a && *a == b; }

}  // namespace

std::optional<AppTokenRoute> app_token_route(std::string_view method, std::string_view route_template) {
  if (!route_template.starts_with(kSpaceRoutePrefix)) return std::nullopt;
  const std::string_view rest = route_template.substr(kSpaceRoutePrefix.size());
  for (const OwnRoute& own : kOwnRoutes) {
    if (own.method == method && own.rest == rest) return own.route;
  }
  const auto rule = api_key_route_rule(method, route_template);
  if (!rule || rule->kind != ApiKeyRouteRule::Kind::scope) return std::nullopt;
  const bool collection_route =
      std::find(kCollectionRoutes.begin(), kCollectionRoutes.end(), rest) != kCollectionRoutes.end();
  switch (rule->scope) {
    case ApiScope::files_read: return AppTokenRoute{false, AppTokenRouteKind::space};
    case ApiScope::files_write: return AppTokenRoute{true, AppTokenRouteKind::space};
    case ApiScope::records_read:
      if (collection_route) return AppTokenRoute{false, AppTokenRouteKind::collection};
      return std::nullopt;
    case ApiScope::records_write:
      if (collection_route) return AppTokenRoute{true, AppTokenRouteKind::collection};
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<std::string_view> route_path_param(std::string_view route_template, std::string_view path,
                                                 std::string_view name) {
  std::string wanted = "{";
  wanted.append(name).append("}");
  while (!route_template.empty() && !path.empty()) {
    const std::size_t t_end = route_template.find('/');
    const std::size_t p_end = path.find('/');
    const std::string_view t_seg = route_template.substr(0, t_end);
    const std::string_view p_seg = path.substr(0, p_end);
    if (t_seg == wanted) {
      if (p_seg.empty()) return std::nullopt;
      return p_seg;
    }
    if (t_end == std::string_view::npos || p_end == std::string_view::npos) break;
    route_template.remove_prefix(t_end + 1);
    path.remove_prefix(p_end + 1);
  }
  return std::nullopt;
}

Result<AppTokenRoute, AppTokenRefusal> check_app_token_route(std::string_view method,
                                                             std::string_view route_template,
                                                             std::string_view path,
                                                             const AppTokenClaims& claims) {
  const auto route = app_token_route(method, route_template);
  if (!route) return fail(forbidden("app tokens can't use this endpoint"));
  if (route->needs_write && claims.access != AppAccess::write) {
    return fail(forbidden("this app has read access only"));
  }
  auto param = [&](std::string_view name) { return route_path_param(route_template, path, name); };
  if (!equals(param("organisation_id"), claims.organisation_id)) return fail(not_found("organisation"));
  if (!equals(param("space_id"), claims.workspace_id)) return fail(not_found("space"));
  switch (route->kind) {
    case AppTokenRouteKind::space: break;
    case AppTokenRouteKind::instance:
      if (!equals(param("app_id"), claims.app_id) || !equals(param("instance_id"), claims.instance_id)) {
        return fail(forbidden("an app token reads only its own instance"));
      }
      break;
    case AppTokenRouteKind::conversation:
      if (claims.owner.kind != AppTokenOwner::Kind::session ||
          !equals(param("conversation_id"), claims.owner.conversation_id)) {
        return fail(forbidden("an app token posts only to the conversation of the session that owns it"));
      }
      break;
    case AppTokenRouteKind::collection: {
      const std::string name(param("name").value_or(""));
      auto it = std::find_if(claims.collections.begin(), claims.collections.end(),
                             [&](const AppCollection& c) { return c.name == name; });
      if (it == claims.collections.end()) {
        return fail(forbidden("the app doesn't declare the collection `" + name + "`"));
      }
      if (it->access == AppAccess::read && route->needs_write) {
        return fail(forbidden("the app reads the collection `" + name + "` only"));
      }
      break;
    }
  }
  return *route;
}

std::optional<AppTokenRefusal> check_shared_app_route(const AppTokenRoute& route) {
  if (route.kind == AppTokenRouteKind::instance) return std::nullopt;
  return forbidden("a shared app's token reaches only its own instance");
}

}  // namespace ruk::keys
