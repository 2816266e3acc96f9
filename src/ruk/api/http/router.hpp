// The API router: the registry every area hands its route groups to, and the in-process entry
// points Router::handle(Request) -> Response (waits for a held answer) and Router::respond. The
// route is matched once, before the middleware, and travels with the request; the stages run in
// the fixed order of router.cpp. Immutable once built; may be called from any number of threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ruk/api/http/legacy_paths.hpp"
#include "ruk/api/http/pipeline.hpp"
#include "ruk/api/http/request_guards.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/api/http/route_registry.hpp"
#include "ruk/api/http/route_table.hpp"

namespace ruk::api {

// The request body limit of routes that set none of their own.
inline constexpr std::size_t kDefaultBodyLimit = 2 * 1024 * 1024;

// The prefix under which the built-in fake chat platform is nested.
inline constexpr std::string_view kFakePlatformPrefix = "/v1/integrations/fake";

// Stages and services that other areas provide; an absent stage passes requests on.
struct RouterHooks {
  Stage scim_error_rewrite;
  Stage app_token_auth;
  Stage api_key_auth;
  Stage via_space_scope;
  // Nested under kFakePlatformPrefix when present; it answers its own unknown paths.
  std::shared_ptr<const HttpService> fake_platform;
};

struct RouterSettings {
  std::string app_origin{};
  std::vector<std::string> web_view_origins{};
  TimeoutRules timeouts{};
};

class Router final : public HttpService {
 public:
  // Keeps the registry's routes; its document is not needed to serve requests. Ends the program
  // when two templates name one parameter position differently, a programming error that no
  // request could work around.
  Router(std::shared_ptr<const AppState> state, RouteRegistry routes, RouterSettings settings, RouterHooks hooks);
  // Waits for handlers still running after their request timed out: they use this router.
  ~Router() override;
  // The last stage refers back to this router: it stays where it was built.
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Answers when the answer is due: a response held back (Response::not_before) is waited for on
  // the caller's thread. For callers that block for the answer anyway (tests, the command line).
  [[nodiscard]] Response handle(Request request) const override;

  // Answers at once, a held response included: the caller delivers it when it is due
  // (deliver_when_due), so the thread that ran the handler is free meanwhile.
  [[nodiscard]] Response respond(Request request) const;

  [[nodiscard]] const RouteTable& routes() const { return table_; }

 private:
  Response dispatch(Request& request) const;

  std::shared_ptr<const AppState> state_;
  RouteTable table_;
  LegacyRouteTable legacy_;
  RouterHooks hooks_;
  // Threads that run timed requests, so that the answer at the deadline never waits for them.
  std::shared_ptr<ElasticPool> handling_;
  std::vector<Stage> stages_;
};

// A path segment with its percent escapes decoded; nothing when the bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> percent_decode_path_segment(std::string_view segment);

// The body limit of the matched route.
[[nodiscard]] std::size_t body_limit_for(const Request& request);

}  // namespace ruk::api
