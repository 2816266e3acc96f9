// Self-serve sign-up: POST /v1/public/signup. The body is read first; from then on every answer,
// success or refusal, must not be cached. The work itself is the domain's; a session the request
// carries only decides whether the owner's address needs verifying, and when it doesn't, a login
// flow lets the owner choose a credential at once.
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/login_cookie.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/core/domain/self_signup.hpp"
#include "ruk/core/identity/login_flow.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sessions.hpp"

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

// The statuses a refusal keeps; any other is answered 500 (a transient one 503 with Retry-After).
constexpr std::array<std::uint16_t, 5> kSignupStatuses{403, 409, 422, 429, 503};

Response no_store(Response response) {
  response.headers.set("cache-control", "no-store");
  return response;
}

Response refusal(const ApiError& error) {
  return no_store(declared_error_response(error, {kSignupStatuses.begin(), kSignupStatuses.end()}));
}

// The person a session of the request belongs to; a missing, unknown or failing session is none.
std::optional<store::UserRecord> session_user(const identity::IdentityContext& ctx, const Request& request) {
  auto token = session_token_from_request(request.headers, ctx.settings.secure_cookies);
  if (!token) return std::nullopt;
  auto caller = identity::session_from_token(ctx, *token);
  if (!caller) return std::nullopt;
  return std::move(caller->user);
}

}  // namespace

Result<Response, ApiError> signup(const PublicSettings& settings, const AppState&, Request& request) {
  auto body = RUK_TRY(json_body<SignupRequest>(request));
  const identity::IdentityContext& ctx = *settings.identity;
  const auto user = session_user(ctx, request);
  auto signed_up = domain::sign_up_organisation(
      *settings.services, domain::SignupSettings{ctx.settings.signup_enabled, settings.terms_version},
      auth::client_address(ctx, request),
      domain::SelfSignup{std::move(body.organisation_name), std::move(body.organisation_slug),
                         std::move(body.display_name), std::move(body.email), std::move(body.locale),
                         body.accept_terms},
      user);
  if (!signed_up) return refusal(spaces::api_error_of(signed_up.error()));

  Response response = no_store(json_answer_of(
      202, ViewWriter{}
               .field("organisation_slug", signed_up->organisation.slug)
               .field("email", signed_up->owner.email)
               .field("verified", signed_up->verified)
               .finish_in_order()));
  if (signed_up->verified) {
    // The owner chooses a credential in a flow that starts accepted.
    identity::LoginFlow flow = identity::new_login_flow(signed_up->organisation.id, "/", ctx.now().unix_seconds());
    flow.stage = identity::LoginStage::kAccepted;
    flow.user_id = signed_up->owner.id;
    const std::string token = identity::random_url_token();
    auto saved = identity::save_login_flow(ctx, token, flow);
    if (!saved) return refusal(auth::api_error_of(saved.error()));
    response.headers.add("set-cookie", auth::set_login_cookie(ctx.settings.secure_cookies, token));
  }
  return response;
}

}  // namespace ruk::api::public_api
