#include "ruk/api/http/outside_sign_in.hpp"

#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/json_text.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/view_writer.hpp"

namespace ruk::api {

Result<ReturnToBody, std::string> ReturnToBody::from_json(const boost::json::value& value) {
  auto reader = ObjectReader::open(value, kTypeName, kFields, false);
  if (!reader) return fail(reader.error());
  auto return_to = reader->optional_string("return_to");
  if (!return_to) return fail(return_to.error());
  return ReturnToBody{std::move(*return_to)};
}

Result<OAuthCallbackQuery, ApiError> read_oauth_callback_query(Request& request) {
  static constexpr std::array<std::string_view, 3> kFields{"code", "state", "error"};
  auto reader = QueryReader::from_request(request, kFields);
  OAuthCallbackQuery query;
  std::optional<std::string>* targets[] = {&query.code, &query.state, &query.error};
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    auto value = reader.optional_string(kFields[i]);
    if (!value) return fail(std::move(value).error());
    *targets[i] = std::move(*value);
  }
  return query;
}

Response authorize_url_response(std::string_view authorize_url, bool secure_cookies, std::string_view flow_cookie_base,
                                std::string_view flow_key) {
  Response response = Response::json(200, compact_json(ViewWriter().field("authorize_url", authorize_url).finish()));
  response.headers.set("cache-control", "no-store");
  response.headers.add("set-cookie", build_set_cookie_value(secure_cookies, cookie_name(secure_cookies, flow_cookie_base),
                                                            flow_key, kOutsideSignInMaxAge));
  return response;
}

}  // namespace ruk::api
