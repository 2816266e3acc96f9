#include "ruk/api/http/cors.hpp"

#include <algorithm>

namespace ruk::api {

namespace {
constexpr std::string_view kAllowMethods = "GET,POST,PUT,PATCH,DELETE";
constexpr std::string_view kAllowHeaders =
    "authorization,content-type,accept,if-match,last-event-id,ruk-via-space,ruk-via-workspace,ruk-login-flow";
constexpr std::string_view kExposeHeaders =
    "etag,location,retry-after,content-disposition,x-request-id,ruk-run-id,deprecation,sunset,link";
constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";
}  // namespace

std::vector<std::string> web_view_origins(std::string_view shell_scheme) {
  std::string scheme(shell_scheme);
  return {scheme + "://localhost", "http://" + scheme + ".localhost", "https://" + scheme + ".localhost"};
}

Stage cors_stage(std::vector<std::string> allowed_origins) {
  return [allowed = std::move(allowed_origins)](Request& request, const Next& next) {
    std::optional<std::string> origin;
    if (auto o = request.headers.get("origin")) {
      if (std::find(allowed.begin(), allowed.end(), *o) != allowed.end()) origin = std::string(*o);
    }
    const bool preflight = request.method == "OPTIONS" && request.headers.contains("access-control-request-method");
    if (preflight) {
      Response response = Response::empty(200);
      response.headers.add("vary", std::string(kVary));
      if (origin) {
        response.headers.set("access-control-allow-origin", *origin);
        response.headers.set("access-control-allow-methods", std::string(kAllowMethods));
        response.headers.set("access-control-allow-headers", std::string(kAllowHeaders));
        response.headers.set("access-control-max-age", "600");
      }
      return response;
    }
    Response response = next(request);
    response.headers.add("vary", std::string(kVary));
    if (origin) {
      response.headers.set("access-control-allow-origin", *origin);
      response.headers.set("access-control-expose-headers", std::string(kExposeHeaders));
    }
    return response;
  };
}

}  // namespace ruk::api
