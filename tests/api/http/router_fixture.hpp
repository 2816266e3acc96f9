// A router over a handful of routes, built the way the organisation builds it, for tests that go
// through the whole middleware chain.
#pragma once

#include <memory>
#include <string>

#include <boost/json/parse.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/router.hpp"

namespace ruk::api::testing {

inline std::shared_ptr<AppState> test_state() {
  auto state = std::make_shared<AppState>();
  auto config = std::make_shared<ServerConfig>();
  config->app_origin = "https://app.example";
  state->core.config = config;
  return state;
}

inline Request make_request(std::string method, std::string target, Headers headers = {}, std::string body = {}) {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.headers = std::move(headers);
  r.body = Body(std::move(body));
  return r;
}

inline Route route(std::string method, std::string path, Handler handler, std::vector<std::uint16_t> errors = {}) {
  return Route{RouteMeta{std::move(method), std::move(path), "testOperation", "", {}, std::move(errors), std::nullopt},
               std::move(handler)};
}

inline Handler echo_path_handler() {
  return [](const AppState&, Request& r) -> Result<Response, ApiError> {
    std::string org(r.headers.get("ruk-organisation").value_or(""));
    return Response::json(200, R"({"path":")" + std::string(r.path()) + R"(","org":")" + org + R"(","padding":"........"})");
  };
}

inline std::string body_text(Response& r) {
  auto all = r.body.read_all(1 << 30);
  return all ? *all : std::string();
}

inline boost::json::value body_json(Response& r) { return boost::json::parse(body_text(r)); }

}  // namespace ruk::api::testing
