#include "ruk/api/http/route_registry.hpp"

#include <cstdlib>

#include "ruk/base/log.hpp"

namespace ruk::api {

void RouteRegistry::bind(Route route) {
  if (!bound_.emplace(route.meta.path, route.meta.method).second) {
    spdlog::critical("route conflict: {} {} is bound twice ({})", route.meta.method, route.meta.path,
                     route.meta.operation_id());
    std::abort();
  }
  routes_.push_back(std::move(route));
}

void RouteRegistry::add(RouteGroup group) {
  const std::string path = group.path();
  openapi::PathItem item;
  std::vector<std::string> schemas;
  for (auto& route : std::move(group).take()) {
    // The declaration checked the method's text.
    item.at(*openapi::method_from_text(route.meta.method)) = route.meta.operation;
    schemas.insert(schemas.end(), route.meta.schemas.begin(), route.meta.schemas.end());
    bind(std::move(route));
  }
  document_.add_path_item(path, std::move(item));
  document_.put_component_schemas(schemas);
}

void RouteRegistry::add(std::vector<RouteGroup> groups) {
  for (auto& group : groups) add(std::move(group));
}

void RouteRegistry::merge(RouteRegistry other) {
  for (auto& route : other.routes_) bind(std::move(route));
  document_.merge(std::move(other.document_));
}

}  // namespace ruk::api
