// The API frame's hot paths: one request through the whole middleware chain to a trivial handler,
// the rendering of an error body on both paths, and choosing the session among a hostile number
// of cookies.
#include <benchmark/benchmark.h>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/cors.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace {

using namespace ruk::api;

std::shared_ptr<Router> bench_router() {
  auto state = std::make_shared<AppState>();
  auto config = std::make_shared<ServerConfig>();
  config->app_origin = "https://app.example";
  state->core.config = config;
  RouteRegistry registry;
  // A realistic spread of templates so that matching is not trivially short.
  auto route = [](std::string path, std::string body) {
    return declare("GET", std::move(path))
        .id("benchOperation")
        .tag("bench")
        .summary("A route of the benchmark.")
        .responses({openapi::standard_503(), openapi::json_answer(200, "The thing", "Thing"), openapi::standard_500()})
        .handled_by([body](const AppState&, Request&) -> ruk::Result<Response, ApiError> {
          return Response::json(200, body);
        });
  };
  for (const char* area : {"files", "folders", "conversations", "channels", "share-links", "collections", "runs", "apps"}) {
    std::string base = std::string("/v1/organisations/{organisation_id}/spaces/{space_id}/") + area;
    registry.add(route(base, "{}"));
    registry.add(route(base + "/{id}", R"({"id":"01890a5d-ac96-774b-bcce-b302099a8057","name":"x"})"));
  }
  RouterSettings settings;
  settings.app_origin = "https://app.example";
  settings.web_view_origins = web_view_origins("ruk");
  return std::make_shared<Router>(state, std::move(registry), std::move(settings), RouterHooks{});
}

void BM_RequestThroughChain(benchmark::State& bench) {
  auto router = bench_router();
  for (auto _ : bench) {
    Request request;
    request.method = "GET";
    request.target = "/v1/organisations/o1/spaces/s1/files/f1";
    request.headers.add("authorization", "Bearer token");
    request.headers.add("origin", "ruk://localhost");
    Response response = router->handle(std::move(request));
    benchmark::DoNotOptimize(response.status);
  }
}
BENCHMARK(BM_RequestThroughChain);

void BM_RequestWithGzip(benchmark::State& bench) {
  auto router = bench_router();
  for (auto _ : bench) {
    Request request;
    request.method = "GET";
    request.target = "/v1/organisations/o1/spaces/s1/files/f1";
    request.headers.add("accept-encoding", "gzip, deflate, br");
    Response response = router->handle(std::move(request));
    benchmark::DoNotOptimize(response.status);
  }
}
BENCHMARK(BM_RequestWithGzip);

void BM_ErrorBodyDirect(benchmark::State& bench) {
  ApiError error = out_of_range_error("limit", 1, 100);
  for (auto _ : bench) {
    Response response = error_body_response(error);
    benchmark::DoNotOptimize(response.body.bytes().data());
  }
}
BENCHMARK(BM_ErrorBodyDirect);

void BM_ErrorBodyDeclared(benchmark::State& bench) {
  ApiError error = out_of_range_error("limit", 1, 100);
  const std::vector<std::uint16_t> declared{422};
  for (auto _ : bench) {
    Response response = declared_error_response(error, "listThings", declared);
    benchmark::DoNotOptimize(response.body.bytes().data());
  }
}
BENCHMARK(BM_ErrorBodyDeclared);

// A Cookie header of about 214 KB: 4,000 per-organisation session cookies and an organisation
// list naming every other one, the shape that made the choice quadratic.
Headers many_session_cookies() {
  constexpr int kCookies = 4000;
  std::string cookie;
  std::string list;
  for (int i = 0; i < kCookies; ++i) {
    const std::string org = "org-" + std::to_string(100'000'000'000'000'000 + i);
    cookie += "ruk_session_" + org + "=t" + std::to_string(i) + "; ";
    if (i % 2 == 1) list += (list.empty() ? "" : ".") + org;
  }
  cookie += "ruk_org=" + list;
  return Headers{{"cookie", std::move(cookie)}, {"ruk-organisation", "absent"}};
}

void BM_SessionCookieChoice4000Cookies(benchmark::State& bench) {
  const Headers headers = many_session_cookies();
  for (auto _ : bench) {
    auto chosen = session_cookie_token(headers, false);
    benchmark::DoNotOptimize(chosen);
  }
  bench.counters["header_bytes"] = static_cast<double>(headers.get("cookie")->size());
}
BENCHMARK(BM_SessionCookieChoice4000Cookies)->Unit(benchmark::kMillisecond);

}  // namespace
