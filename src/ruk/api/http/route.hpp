// A route of the API as the areas declare it: method, path template, handler and the metadata
// that the router's stages and the API document read (operation id, declared error statuses).
// Routes are immutable once registered; handlers are called from any request thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

class AppState;

struct RouteMeta {
  std::string method;        // "GET", "POST", ...
  std::string path;          // the template, "/v1/organisations/{organisation_id}/spaces"
  std::string operation_id;  // lower camelCase, unique across the API
  std::string summary;
  std::vector<std::string> tags;
  // Error statuses the operation documents besides its 500 and "unavailable" 503 responses.
  std::vector<std::uint16_t> error_statuses;
  // The request body limit in bytes; the router's default when absent.
  std::optional<std::size_t> body_limit;
};

// A handler reads what it needs from the request and the shared state, calls one domain
// operation and renders. Its ApiError goes out through the operation's declared responses.
using Handler = std::function<Result<Response, ApiError>(const AppState&, Request&)>;

struct Route {
  RouteMeta meta;
  Handler handler;
};

// The unit in which an area hands its routes to the router.
using RouteGroup = std::vector<Route>;

}  // namespace ruk::api
