// A router over a handful of routes, built the way the organisation builds it, for tests that go
// through the whole middleware chain.
#pragma once

#include <memory>
#include <string>

#include <boost/json/parse.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/api/openapi/responses.hpp"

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

// A route whose operation declares `errors` (by default the client-error statuses tests answer
// with), beside the standard 500 and 503.
inline Route route(std::string method, std::string path, Handler handler, std::vector<std::uint16_t> errors = {}) {
  if (errors.empty()) errors = {400, 401, 403, 404, 405, 409, 410, 412, 413, 415, 422, 429};
  openapi::ResponseList list{openapi::standard_503(), openapi::bare_answer(200, "Done")};
  for (auto status : errors) list.push_back(openapi::error_answer(status, "an error"));
  list.push_back(openapi::standard_500());
  return declare(std::move(method), std::move(path))
      .id("testOperation")
      .tag("test")
      .summary("A route of a test.")
      .responses(list)
      .handled_by(std::move(handler));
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
