// The in-process HTTP request and response values that the router and its stages pass along.
// Plain values owned by the request's task; not synchronised.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/api/http/body.hpp"
#include "ruk/api/http/headers.hpp"

namespace ruk::api {

struct Route;
struct Principal;
struct AppPrincipal;

// Typed facts that stages attach to a request for the stages and handlers inside them.
struct RequestExtensions {
  // The route that the path and method matched, found once before the middleware runs.
  const Route* route = nullptr;
  // The path's values of the route's parameters, percent-decoded, in template order.
  std::vector<std::pair<std::string, std::string>> path_params;
  // Why a parameter could not be decoded (its escapes do not make UTF-8); the router answers it.
  std::optional<std::string> path_param_rejection;
  // When the path matched a route but not its method: the methods it serves.
  std::vector<std::string> allowed_methods;
  std::optional<std::string> request_id;
  // Left by the API-key layer and the app-token layer for the principal extractor.
  std::shared_ptr<const Principal> key_principal;
  std::shared_ptr<const AppPrincipal> app_principal;
};

struct Request {
  std::string method = "GET";
  std::string target = "/";  // path, then "?" and the query when there is one
  Headers headers;
  Body body;
  // The connection's peer address; none for requests that did not come over a socket.
  std::optional<std::string> peer_address;
  // Stopped when the caller goes away (the caller keeps a copy of this source) or when the
  // request's time limit passes. Work the request starts, streams included, waits through it.
  std::stop_source cancellation;
  RequestExtensions ext;

  [[nodiscard]] std::stop_token cancel_token() const { return cancellation.get_token(); }
  [[nodiscard]] std::string_view path() const;
  [[nodiscard]] std::optional<std::string_view> query() const;
  // Replaces the path and keeps the query.
  void set_path(std::string_view new_path);
  // The matched route's template, or nothing when no route matched.
  [[nodiscard]] std::optional<std::string_view> route_template() const;
  [[nodiscard]] std::optional<std::string_view> path_param(std::string_view name) const;
};

struct Response {
  std::uint16_t status = 200;
  Headers headers;
  Body body;
  // The answer must not reach the client before this time (the minimum answer time of refused
  // sign-ins). Whoever delivers it waits for it with a timer (response_timing.hpp); no handler
  // thread sleeps.
  std::optional<std::chrono::steady_clock::time_point> not_before;

  // A response whose body is JSON text, with `Content-Type` "application/json".
  [[nodiscard]] static Response json(std::uint16_t status, std::string json_text);
  // A response with a status and no body.
  [[nodiscard]] static Response empty(std::uint16_t status);
};

}  // namespace ruk::api
