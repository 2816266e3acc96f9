// Self-serve sign-up: POST /v1/public/signup. This installation offers no self-serve sign-up (its
// identity providers can't create organisations), so a readable request is refused as turned off,
// before any attempt is counted and before the fields are checked.
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"

namespace ruk::api::public_api {

namespace {

// The body as typed: every key but `locale` and `accept_terms` is required, and no other key is
// allowed. A missing `accept_terms` is not a body error: it is refused as terms not accepted.
struct SignupRequest {
  static constexpr std::array<std::string_view, 6> kFields{"organisation_name", "organisation_slug", "display_name",
                                                           "email",             "locale",            "accept_terms"};
  std::string organisation_name;
  std::string organisation_slug;
  std::string display_name;
  std::string email;
  std::optional<std::string> locale;
  bool accept_terms = false;

  static Result<SignupRequest, std::string> from_json(const boost::json::value& value) {
    auto reader = RUK_TRY(ObjectReader::open(value, "struct SignupRequest", kFields));
    SignupRequest body;
    body.organisation_name = RUK_TRY(reader.required_string("organisation_name"));
    body.organisation_slug = RUK_TRY(reader.required_string("organisation_slug"));
    body.display_name = RUK_TRY(reader.required_string("display_name"));
    body.email = RUK_TRY(reader.required_string("email"));
    body.locale = RUK_TRY(reader.optional_string("locale"));
    body.accept_terms = RUK_TRY(reader.bool_or("accept_terms", false));
    return body;
  }
};

}  // namespace

Result<Response, ApiError> signup(const PublicSettings& settings, const AppState&, Request& request) {
  (void)RUK_TRY(json_body<SignupRequest>(request));
  // No setting of this installation turns sign-up on, whatever the provider can do; from here on
  // every answer must not be cached.
  (void)settings;
  Response refused = error_body_response(new_api_error(403, "signup_disabled", "self-serve sign-up is turned off"));
  refused.headers.set("cache-control", "no-store");
  return refused;
}

}  // namespace ruk::api::public_api
