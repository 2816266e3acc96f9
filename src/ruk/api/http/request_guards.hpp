// Three stages near the handlers: the origin check for state-changing requests, the request
// time-out keyed by the matched route, and the organisation header taken from the route's path.
// Built once; safe to share between request threads.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/api/http/pipeline.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"

namespace ruk::api {

// Whether the path is one of the chat-platform webhook paths or under the fake platform.
[[nodiscard]] bool is_chat_integration_path(std::string_view path);
[[nodiscard]] bool is_origin_exempt_path(std::string_view path);

struct OriginRules {
  std::string app_origin;
  std::vector<std::string> web_view_origins;
};

[[nodiscard]] bool is_allowed_origin(std::optional<std::string_view> origin, const OriginRules& rules,
                                     bool request_has_no_cookie);

[[nodiscard]] Stage check_request_origin_stage(OriginRules rules);

// The time-outs of the API; tests shorten them.
struct TimeoutRules {
  std::chrono::milliseconds standard{60'000};
  std::chrono::milliseconds image_generation{105'000};
};

// The time limit of a request by its method and matched template; nothing for uploads.
[[nodiscard]] std::optional<std::chrono::milliseconds> request_timeout_for(std::string_view method,
                                                                           std::optional<std::string_view> route_template,
                                                                           const TimeoutRules& rules);

// Answers 408 at the deadline when the response head is not ready by then. The rest of the stack
// runs on a thread of `handling`, so the answer never waits for the handler; at the deadline the
// request's stop token fires and the handler, which checks it between store transactions, stops
// there with its writes whole. Whoever owns `handling` shuts it down (joining handlers still
// running) before what the handlers use goes away.
[[nodiscard]] Stage enforce_request_timeout_stage(std::shared_ptr<ElasticPool> handling, TimeoutRules rules = {});

// The request path's segment standing where the template has "{name}".
[[nodiscard]] std::optional<std::string_view> path_param_value(std::string_view route_template, std::string_view path,
                                                               std::string_view name);

[[nodiscard]] Stage organisation_header_scope_stage();

}  // namespace ruk::api
