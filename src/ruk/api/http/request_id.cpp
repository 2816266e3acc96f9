#include "ruk/api/http/request_id.hpp"

#include <array>

#include "ruk/base/ids.hpp"
#include "ruk/base/log.hpp"

namespace ruk::api {

namespace {
constexpr std::array<std::string_view, 2> kMaskedPrefixes{"/v1/share/", "/v1/integration-requests/"};
}

std::string mask_request_path(std::string_view path) {
  for (auto prefix : kMaskedPrefixes) {
    if (!path.starts_with(prefix)) continue;
    std::string_view rest = path.substr(prefix.size());
    std::string out(prefix);
    out += "{token}";
    auto slash = rest.find('/');
    if (slash != std::string_view::npos && slash + 1 < rest.size()) {
      out += '/';
      out += rest.substr(slash + 1);
    }
    return out;
  }
  return std::string(path);
}

RequestSpan request_span_fields(const Request& request) {
  RequestSpan span;
  span.method = request.method;
  auto path = request.path();
  span.path = mask_request_path(path.empty() ? std::string_view("/") : path);
  if (auto id = request.headers.get("x-request-id"); id && is_visible_ascii(*id)) span.request_id = std::string(*id);
  return span;
}

Stage trace_request_stage() {
  return [](Request& request, const Next& next) {
    std::string id;
    if (auto sent = request.headers.get("x-request-id")) {
      id = std::string(*sent);
    } else {
      id = new_uuid_v4_string();
      request.headers.set("x-request-id", id);
    }
    if (!request.ext.request_id) request.ext.request_id = id;
    Response response;
    {
      CurrentRequestSpan::Scope span(request_span_fields(request));
      SPDLOG_TRACE("http {} {} request_id={}", CurrentRequestSpan::get()->method, CurrentRequestSpan::get()->path,
                   CurrentRequestSpan::get()->request_id);
      response = next(request);
    }
    if (!response.headers.contains("x-request-id")) response.headers.set("x-request-id", std::move(id));
    return response;
  };
}

}  // namespace ruk::api
