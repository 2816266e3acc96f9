#include "ruk/api/http/router.hpp"

#include <cstdlib>

#include "ruk/api/http/compression.hpp"
#include "ruk/api/http/cors.hpp"
#include "ruk/api/http/rejections.hpp"
#include "ruk/api/http/request_id.hpp"
#include "ruk/api/http/response_timing.hpp"
#include "ruk/base/log.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::api {

std::optional<std::string> percent_decode_path_segment(std::string_view segment) {
  if (segment.find('%') == std::string_view::npos) {
    // A raw segment is held to the same rule as an escaped one.
    if (!is_valid_utf8(segment)) return std::nullopt;
    return std::string(segment);
  }
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size() && hex(segment[i + 1]) >= 0 && hex(segment[i + 2]) >= 0) {
      out += static_cast<char>(hex(segment[i + 1]) * 16 + hex(segment[i + 2]));
      i += 2;
    } else {
      out += segment[i];
    }
  }
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

namespace {

Stage or_pass_through(Stage stage) { return stage ? std::move(stage) : pass_through_stage(); }

bool under_prefix(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

std::vector<std::string> all_templates(const std::vector<Route>& routes) {
  std::vector<std::string> out;
  out.reserve(routes.size());
  for (const auto& r : routes) out.push_back(r.meta.path);
  return out;
}

}  // namespace

Router::Router(std::shared_ptr<const AppState> state, RouteRegistry registry, RouterSettings settings,
               RouterHooks hooks)
    : state_(std::move(state)),
      legacy_({}),
      hooks_(std::move(hooks)),
      handling_(std::make_shared<ElasticPool>("ruk-request")) {
  auto routes = std::move(registry).take();
  legacy_ = LegacyRouteTable(all_templates(routes));
  for (auto& route : routes) {
    std::string where = route.meta.method + " " + route.meta.path;
    if (!table_.add(std::move(route))) {
      spdlog::critical("route conflict at {}", where);
      std::abort();
    }
  }

  // The stages, outermost first. Each wraps everything listed after it.
  stages_ = {
      trace_request_stage(),                                                   // request id and span
      compression_stage(),                                                     // gzip, vary, 406 status
      cors_stage(settings.web_view_origins),                                   // cross-origin rules
      or_pass_through(std::move(hooks_.scim_error_rewrite)),                   // SCIM error documents
      map_framework_rejections_stage(),                                        // plain errors to ErrorBody
      enforce_request_timeout_stage(handling_, settings.timeouts),                // 408
      check_request_origin_stage({settings.app_origin, settings.web_view_origins}),  // 403 invalid_origin
      or_pass_through(std::move(hooks_.app_token_auth)),                       // app tokens
      or_pass_through(std::move(hooks_.api_key_auth)),                         // API keys and scopes
      compress_responses_stage(),                                              // 406 not_acceptable
      or_pass_through(std::move(hooks_.via_space_scope)),                      // ruk-via-space
      organisation_header_scope_stage(),                                       // ruk-organisation
      [this](Request& request, const Next&) { return dispatch(request); },    // handler or fallback
  };
}

Router::~Router() { handling_->shutdown(); }

Response Router::handle(Request request) const { return wait_until_due(respond(std::move(request))); }

Response Router::respond(Request request) const {
  auto old_path = rewrite_legacy_request(legacy_, request);
  std::string new_path = old_path ? std::string(request.path()) : std::string();

  const bool nested = hooks_.fake_platform && under_prefix(request.path(), kFakePlatformPrefix);
  if (!nested) {
    auto lookup = table_.find(request.method, request.path());
    request.ext.route = lookup.route;
    for (auto& [name, raw] : lookup.params) {
      auto decoded = percent_decode_path_segment(raw);
      if (!decoded) {
        request.ext.path_param_rejection = "Invalid URL: Cannot parse `" + name + "` with value `" + raw + "` to a `String`";
        decoded = raw;
      }
      request.ext.path_params.emplace_back(std::move(name), std::move(*decoded));
    }
    request.ext.allowed_methods = std::move(lookup.allowed_methods);
  }

  Response response = Next(stages_, 0)(request);
  if (old_path) add_deprecation_headers(response, *old_path, new_path);
  return response;
}

Response Router::dispatch(Request& request) const {
  if (hooks_.fake_platform && under_prefix(request.path(), kFakePlatformPrefix)) {
    Request inner = std::move(request);
    std::string rest(inner.path().substr(kFakePlatformPrefix.size()));
    inner.set_path(rest.empty() ? "/" : rest);
    return hooks_.fake_platform->handle(std::move(inner));
  }
  if (const Route* route = request.ext.route) {
    if (request.ext.path_param_rejection) return plain_text_rejection(400, *request.ext.path_param_rejection);
    auto result = route->handler(*state_, request);
    Response response = result ? std::move(*result)
                               : declared_error_response(result.error(), route->meta.error_statuses);
    if (request.method == "HEAD") {
      // Nobody will read a streamed body: stop the work that would produce it.
      if (response.body.is_stream()) request.cancellation.request_stop();
      response.body = Body();
    }
    return response;
  }
  if (!request.ext.allowed_methods.empty()) {
    Response response = Response::empty(405);
    std::string allow;
    for (const auto& m : request.ext.allowed_methods) {
      if (!allow.empty()) allow += ',';
      allow += m;
    }
    response.headers.set("allow", std::move(allow));
    return response;
  }
  return error_body_response(new_api_error(404, "not_found", "route not found"));
}

std::size_t body_limit_for(const Request& request) {
  if (request.ext.route && request.ext.route->meta.body_limit) return *request.ext.route->meta.body_limit;
  return kDefaultBodyLimit;
}

}  // namespace ruk::api
