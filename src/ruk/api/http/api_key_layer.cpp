#include "ruk/api/http/api_key_layer.hpp"

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"

namespace ruk::api {

Response rate_limited_response(std::string_view who, std::int64_t retry_after_seconds) {
  ApiError e = new_api_error(429, "rate_limited",
                             std::string(who) + " made too many requests; retry after the time in Retry-After");
  e.details = boost::json::object{{"retry_after_seconds", retry_after_seconds}};
  Response r = error_body_response(e);
  r.headers.set("retry-after", std::to_string(retry_after_seconds));
  return r;
}

}  // namespace ruk::api
