// Request ids and the request span: every request gets an `x-request-id` (kept when the client
// sent one, else a fresh UUID v4) that the response carries too; one span per request records the
// method, the masked path and the id. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/pipeline.hpp"
#include "ruk/base/runtime/task_local.hpp"

namespace ruk::api {

struct RequestSpan {
  std::string method;
  std::string path;        // masked, without the query
  std::string request_id;  // empty when the header is not visible ASCII
};

// The span of the request being served on this thread, for log lines inside it.
using CurrentRequestSpan = TaskLocal<RequestSpan>;

// The path with the secret token after "/v1/share/" or "/v1/integration-requests/" masked.
[[nodiscard]] std::string mask_request_path(std::string_view path);

[[nodiscard]] RequestSpan request_span_fields(const Request& request);

// The outermost stage: request id in, span around the rest, request id out.
[[nodiscard]] Stage trace_request_stage();

}  // namespace ruk::api
