// A route of the API as the areas declare it: the path template, the method, the handler and the
// operation of the API document (tag, summary, operation id, parameters, request body, responses,
// security) with the component schemas it brings. One declaration feeds both the router and the
// document, so the two cannot drift; the router's stages read the same metadata (the declared
// error statuses, the body limit). Routes are immutable once registered; handlers are called
// from any request thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/api/openapi/document.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

class AppState;

struct RouteMeta {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the template, "/v1/organisations/{organisation_id}/spaces"
  openapi::Operation operation;
  // The component schemas the route brings into the document, in the order collected.
  std::vector<std::string> schemas;
  // The request body limit in bytes; the router's default when absent.
  std::optional<std::size_t> body_limit;
  // The error statuses (400 and above) among the operation's responses, ascending.
  std::vector<std::uint16_t> error_statuses;

  [[nodiscard]] const std::string& operation_id() const { return operation.operation_id; }
};

// A handler reads what it needs from the request and the shared state, calls one domain
// operation and renders. Its ApiError goes out through the operation's declared responses.
using Handler = std::function<Result<Response, ApiError>(const AppState&, Request&)>;

struct Route {
  RouteMeta meta;
  Handler handler;
};

// Declares one route, part by part, and binds its handler last:
//   declare("GET", "/v1/me").id("getMe").tag("auth").summary("...")
//       .responses({standard_503(), json_answer(200, "...", "Me"), standard_500()})
//       .handled_by(get_me);
// The template's parameters are declared as required path strings in template order; query and
// header parameters follow in the order given.
class RouteDeclaration {
 public:
  RouteDeclaration(std::string method, std::string path);

  RouteDeclaration& id(std::string operation_id);
  RouteDeclaration& tag(std::string tag);
  RouteDeclaration& summary(std::string text);
  RouteDeclaration& description(std::string text);
  // Callable without a session, key or token: one empty security requirement.
  RouteDeclaration& open();
  RouteDeclaration& security(std::vector<openapi::SecurityRequirement> requirements);
  // Describes a parameter of the template.
  RouteDeclaration& path_param(std::string_view name, std::string description);
  RouteDeclaration& query(std::string name, openapi::Schema schema, std::optional<std::string> description = {});
  RouteDeclaration& header(std::string name, openapi::Schema schema, std::optional<std::string> description = {});
  // A required JSON body of the named component schema, which the route brings.
  RouteDeclaration& json_body(std::string schema);
  // A required body of another media type, written in place.
  RouteDeclaration& body(std::string media_type, openapi::Schema schema, std::optional<std::string> description = {});
  // Further component schemas the route brings (a body schema's companions), in order.
  RouteDeclaration& brings(std::initializer_list<std::string_view> schemas);
  RouteDeclaration& responses(const openapi::ResponseList& list);
  RouteDeclaration& body_limit(std::size_t bytes);

  // Finishes the declaration (its parts move into the route).
  [[nodiscard]] Route handled_by(Handler handler);

 private:
  RouteMeta meta_;
  std::vector<openapi::Parameter> path_params_;
  std::vector<openapi::Parameter> other_params_;
};

[[nodiscard]] RouteDeclaration declare(std::string method, std::string path);

// The routes declared together at one path template (of different methods), registered in one
// step: one router entry holding their handlers, one path item holding their operations.
class RouteGroup {
 public:
  RouteGroup(Route route);  // NOLINT: a route on its own is a group
  // Every route at the same template, each method once; anything else is a programming error
  // that ends the program.
  explicit RouteGroup(std::vector<Route> routes);

  [[nodiscard]] const std::string& path() const { return routes_.front().meta.path; }
  [[nodiscard]] const std::vector<Route>& routes() const { return routes_; }
  [[nodiscard]] std::vector<Route> take() && { return std::move(routes_); }

 private:
  std::vector<Route> routes_;
};

}  // namespace ruk::api
