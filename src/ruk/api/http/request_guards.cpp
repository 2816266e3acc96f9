#include "ruk/api/http/request_guards.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/request_id.hpp"
#include "ruk/api/http/route_table.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/events/actor_context.hpp"

namespace ruk::api {

namespace {

struct ExemptPath {
  bool prefix;
  std::string_view path;
};

constexpr std::array<ExemptPath, 9> kExemptPaths{{
    {false, "/v1/webhooks/zitadel"},
    {true, "/v1/hooks/"},
    {true, "/v1/webhooks/github/"},
    {true, "/v1/share/"},
    {false, "/v1/public/notifications/unsubscribe"},
    {false, "/v1/integrations/slack/events"},
    {false, "/v1/integrations/slack/interactions"},
    {false, "/v1/integrations/teams/messages"},
    {true, "/v1/integrations/fake/"},
}};

bool carries_bearer_token(const Headers& headers) {
  auto auth = headers.get("authorization");
  if (!auth || !is_visible_ascii(*auth) || !auth->starts_with("Bearer ")) return false;
  return !trim_http_whitespace(auth->substr(7)).empty();
}

}  // namespace

bool is_chat_integration_path(std::string_view path) {
  return path == "/v1/integrations/slack/events" || path == "/v1/integrations/slack/interactions" ||
         path == "/v1/integrations/teams/messages" || path.starts_with("/v1/integrations/fake/");
}

bool is_origin_exempt_path(std::string_view path) {
  return std::any_of(kExemptPaths.begin(), kExemptPaths.end(),
                     [&](const ExemptPath& e) { return e.prefix ? path.starts_with(e.path) : path == e.path; });
}

bool is_allowed_origin(std::optional<std::string_view> origin, const OriginRules& rules, bool request_has_no_cookie) {
  if (!origin) return false;
  if (*origin == rules.app_origin) return true;
  if (!request_has_no_cookie) return false;
  return std::find(rules.web_view_origins.begin(), rules.web_view_origins.end(), *origin) != rules.web_view_origins.end();
}

Stage check_request_origin_stage(OriginRules rules) {
  return [rules = std::move(rules)](Request& request, const Next& next) {
    const auto& m = request.method;
    if (m == "GET" || m == "HEAD" || m == "OPTIONS") return next(request);
    if (is_origin_exempt_path(request.path())) return next(request);
    const bool no_cookie = !request.headers.contains("cookie");
    if (no_cookie && carries_bearer_token(request.headers)) return next(request);
    std::optional<std::string_view> origin = request.headers.get("origin");
    if (origin && !is_visible_ascii(*origin)) origin.reset();
    if (is_allowed_origin(origin, rules, no_cookie)) return next(request);
    return error_body_response(new_api_error(403, "invalid_origin", "the request origin is not allowed"));
  };
}

std::optional<std::chrono::milliseconds> request_timeout_for(std::string_view method,
                                                             std::optional<std::string_view> route_template,
                                                             const TimeoutRules& rules) {
  if (route_template) {
    if (method == "POST" && *route_template == "/v1/organisations/{organisation_id}/spaces/{space_id}/files") {
      return std::nullopt;
    }
    // A file's content moves at the pace of the disk and the peer, never of the request deadline.
    if ((method == "PUT" || method == "GET") &&
        *route_template == "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/content") {
      return std::nullopt;
    }
    if (method == "POST" &&
        *route_template ==
            "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/images") {
      return rules.image_generation;
    }
  }
  return rules.standard;
}

namespace {

// One timed request: the rest of the stack runs on a pool thread with its own request, and the
// caller takes the response from here if it comes before the deadline.
struct TimedCall {
  explicit TimedCall(Request r) : request(std::move(r)) {}
  Request request;
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Response> response;
};

// The request for the handling thread: the head copied (outer stages still read it if the caller
// answers first), the body moved, the same stop source.
Request handling_request(Request& request) {
  return Request{request.method,  request.target,       request.headers, std::move(request.body),
                 request.peer_address, request.cancellation, request.ext};
}

}  // namespace

Stage enforce_request_timeout_stage(std::shared_ptr<ElasticPool> handling, TimeoutRules rules) {
  return [handling = std::move(handling), rules](Request& request, const Next& next) {
    auto limit = request_timeout_for(request.method, request.route_template(), rules);
    if (!limit) return next(request);
    const auto deadline = saturating_after(std::chrono::steady_clock::now(), *limit);
    auto call = std::make_shared<TimedCall>(handling_request(request));
    // What is in force for the request on this thread goes with it.
    auto span = CurrentRequestSpan::current();
    auto actor = events::ActorContextSlot::current();
    auto flow_run = events::FlowRunContextSlot::current();
    const bool started = handling->post([call, next, span = std::move(span), actor = std::move(actor),
                                         flow_run = std::move(flow_run)]() mutable {
      CurrentRequestSpan::Scope span_scope(std::move(span));
      events::ActorContextScope actor_scope(std::move(actor));
      events::FlowRunContextScope flow_run_scope(std::move(flow_run));
      Response response = next(call->request);
      {
        std::lock_guard lock(call->mutex);
        call->response = std::move(response);
      }
      call->ready.notify_all();
    });
    if (!started) return error_body_response(service_unavailable_error());  // the router is closing

    std::unique_lock lock(call->mutex);
    // When the response and the deadline come at the same wake-up, the response wins.
    if (call->ready.wait_until(lock, deadline, [&] { return call->response.has_value(); })) {
      request = std::move(call->request);  // the handling thread is done with it
      return std::move(*call->response);
    }
    lock.unlock();
    // The handling is dropped: asked to stop, it ends at its next safe point, and whatever it
    // answers then is discarded with the call.
    request.cancellation.request_stop();
    return error_body_response(new_api_error(408, "request_timeout", "the request took too long"));
  };
}

std::optional<std::string_view> path_param_value(std::string_view route_template, std::string_view path,
                                                 std::string_view name) {
  auto t = split_path(route_template);
  auto p = split_path(path);
  for (std::size_t i = 0; i < t.size() && i < p.size(); ++i) {
    if (auto n = route_param_name(t[i]); n && *n == name) return p[i];
  }
  return std::nullopt;
}

namespace {

// Walks the template and the path segment by segment without building lists of them.
std::optional<std::string_view> organisation_segment(std::string_view tmpl, std::string_view path) {
  if (tmpl.find("{organisation_id}") == std::string_view::npos) return std::nullopt;
  for (;;) {
    auto t_end = tmpl.find('/');
    auto p_end = path.find('/');
    std::string_view t_seg = tmpl.substr(0, t_end);
    std::string_view p_seg = path.substr(0, p_end);
    if (t_seg == "{organisation_id}") return p_seg;
    if (t_end == std::string_view::npos || p_end == std::string_view::npos) return std::nullopt;
    tmpl.remove_prefix(t_end + 1);
    path.remove_prefix(p_end + 1);
  }
}

}  // namespace

Stage organisation_header_scope_stage() {
  return [](Request& request, const Next& next) {
    if (auto tmpl = request.route_template()) {
      auto segment = organisation_segment(*tmpl, request.path());
      if (segment && !segment->empty() && is_valid_header_value(*segment)) {
        request.headers.set("ruk-organisation", std::string(*segment));
      }
    }
    return next(request);
  };
}

}  // namespace ruk::api
