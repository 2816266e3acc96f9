#include "ruk/api/http/route.hpp"

#include <algorithm>
#include <cstdlib>

#include "ruk/api/http/route_table.hpp"
#include "ruk/base/log.hpp"

namespace ruk::api {

namespace {

[[noreturn]] void declaration_fault(std::string_view what, std::string_view where) {
  spdlog::critical("route declaration: {} ({})", what, where);
  std::abort();
}

std::vector<std::uint16_t> error_statuses_of(const openapi::Responses& responses) {
  std::vector<std::uint16_t> out;
  for (const auto& [status, _] : responses) {
    int value = 0;
    for (char c : status) value = value * 10 + (c - '0');
    if (value >= 400) out.push_back(static_cast<std::uint16_t>(value));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

RouteDeclaration::RouteDeclaration(std::string method, std::string path) {
  meta_.method = std::move(method);
  meta_.path = std::move(path);
  for (auto segment : split_path(meta_.path)) {
    if (auto name = route_param_name(segment)) {
      path_params_.push_back(openapi::Parameter{std::string(*name), openapi::ParameterLocation::kPath, true,
                                                std::nullopt, openapi::string_schema()});
    }
  }
}

RouteDeclaration& RouteDeclaration::id(std::string operation_id) {
  meta_.operation.operation_id = std::move(operation_id);
  return *this;
}

RouteDeclaration& RouteDeclaration::tag(std::string tag) {
  meta_.operation.tags.push_back(std::move(tag));
  return *this;
}

RouteDeclaration& RouteDeclaration::summary(std::string text) {
  meta_.operation.summary = std::move(text);
  return *this;
}

RouteDeclaration& RouteDeclaration::description(std::string text) {
  meta_.operation.description = std::move(text);
  return *this;
}

RouteDeclaration& RouteDeclaration::open() { return security({openapi::SecurityRequirement{}}); }

RouteDeclaration& RouteDeclaration::security(std::vector<openapi::SecurityRequirement> requirements) {
  meta_.operation.security = std::move(requirements);
  return *this;
}

RouteDeclaration& RouteDeclaration::path_param(std::string_view name, std::string description) {
  auto it = std::find_if(path_params_.begin(), path_params_.end(), [&](const auto& p) { return p.name == name; });
  if (it == path_params_.end()) declaration_fault("no such path parameter", meta_.path);
  it->description = std::move(description);
  return *this;
}

RouteDeclaration& RouteDeclaration::query(std::string name, openapi::Schema schema,
                                          std::optional<std::string> description) {
  other_params_.push_back(openapi::Parameter{std::move(name), openapi::ParameterLocation::kQuery, false,
                                             std::move(description), std::move(schema)});
  return *this;
}

RouteDeclaration& RouteDeclaration::header(std::string name, openapi::Schema schema,
                                           std::optional<std::string> description) {
  other_params_.push_back(openapi::Parameter{std::move(name), openapi::ParameterLocation::kHeader, false,
                                             std::move(description), std::move(schema)});
  return *this;
}

RouteDeclaration& RouteDeclaration::json_body(std::string schema) {
  meta_.schemas.push_back(schema);
  return body("application/json", openapi::schema_ref(std::move(schema)));
}

RouteDeclaration& RouteDeclaration::body(std::string media_type, openapi::Schema schema,
                                         std::optional<std::string> description) {
  openapi::RequestBody request_body;
  request_body.content.emplace(std::move(media_type), std::move(schema));
  request_body.description = std::move(description);
  meta_.operation.request_body = std::move(request_body);
  return *this;
}

RouteDeclaration& RouteDeclaration::brings(std::initializer_list<std::string_view> schemas) {
  for (auto name : schemas) meta_.schemas.emplace_back(name);
  return *this;
}

RouteDeclaration& RouteDeclaration::responses(const openapi::ResponseList& list) {
  openapi::apply_responses(meta_.operation.responses, list);
  return *this;
}

RouteDeclaration& RouteDeclaration::body_limit(std::size_t bytes) {
  meta_.body_limit = bytes;
  return *this;
}

Route RouteDeclaration::handled_by(Handler handler) {
  const std::string where = meta_.method + " " + meta_.path;
  if (!openapi::method_from_text(meta_.method)) declaration_fault("unknown method", where);
  if (meta_.operation.operation_id.empty()) declaration_fault("no operation id", where);
  if (meta_.operation.tags.size() != 1) declaration_fault("an operation carries exactly one tag", where);
  if (meta_.operation.responses.empty()) declaration_fault("no responses", where);
  meta_.operation.parameters = std::move(path_params_);
  for (auto& p : other_params_) meta_.operation.parameters.push_back(std::move(p));
  meta_.error_statuses = error_statuses_of(meta_.operation.responses);
  return Route{std::move(meta_), std::move(handler)};
}

RouteDeclaration declare(std::string method, std::string path) { return RouteDeclaration(std::move(method), std::move(path)); }

RouteGroup::RouteGroup(Route route) { routes_.push_back(std::move(route)); }

RouteGroup::RouteGroup(std::vector<Route> routes) : routes_(std::move(routes)) {
  if (routes_.empty()) declaration_fault("an empty route group", "");
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    const auto& meta = routes_[i].meta;
    if (meta.path != routes_.front().meta.path) declaration_fault("a route group spans two templates", meta.path);
    for (std::size_t j = 0; j < i; ++j) {
      if (routes_[j].meta.method == meta.method) declaration_fault("a method twice in one group", meta.method + " " + meta.path);
    }
  }
}

}  // namespace ruk::api
