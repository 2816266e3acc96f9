// Passkey sign-in: POST /v1/auth/login/passkey/options and /v1/auth/login/passkey/verify.
#include <thread>

#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

struct PasskeyStart {
  std::string flow_token;
  std::string options_json;
};

// The provider's challenge for a known person, or nothing (then a random one answers).
std::optional<boost::json::value> provider_challenge(const IdentityContext& ctx, const identity::SignInUser& person,
                                                     const std::string& rp_id, identity::LoginFlow& flow) {
  auto session = ctx.provider->start_login(person.subject);
  if (!session) return std::nullopt;
  auto challenged = ctx.provider->finish_login(*session, identity::check::PasskeyChallenge{true, rp_id});
  if (!challenged || !challenged->request_options_json) return std::nullopt;
  auto options = json::parse(*challenged->request_options_json);
  if (!options || !options->is_object() || !options->get_object().contains("challenge")) return std::nullopt;
  flow.user_id = person.user.id;
  flow.session = challenged->session;
  return options->get_object().at("challenge");
}

Result<PasskeyStart, ApiError> start_passkey_login(const IdentityContext& ctx, const std::string& client,
                                                   const EmailLogin& body) {
  if (!ctx.provider->capabilities().session_login) return fail(identity::method_disabled_error());
  if (body.code_challenge) {
    return fail(new_api_error(422, "validation_failed", "passkeys sign in on the web; the app hands them to the browser"));
  }
  const std::string slug = identity::normalise_identifier(body.organisation_slug);
  const std::string email = identity::normalise_identifier(body.email);
  RUK_CHECK(identity::check_sign_in_attempts(ctx, client, "email:" + slug + ":" + email));
  const std::string return_to = identity::safe_return_path(body.return_to).value_or("/");
  auto organisation = RUK_TRY(identity::organisation_by_slug(ctx, slug));
  if (organisation && !identity::effective_login_methods(*organisation).passkey) {
    return fail(identity::method_disabled_error());
  }
  const std::string rp_id = identity::passkey_rp_id(ctx.settings.public_address);
  std::optional<identity::SignInUser> person;
  if (organisation) person = RUK_TRY(identity::find_sign_in_user(ctx, organisation->id, email));
  auto flow = identity::new_login_flow(organisation ? organisation->id : std::string(), return_to,
                                       ctx.now().unix_seconds());
  std::optional<boost::json::value> challenge;
  if (person) challenge = provider_challenge(ctx, *person, rp_id, flow);
  // An unknown organisation or person gets a challenge that nothing can answer, so the answer
  // does not tell whether they exist.
  if (!challenge) challenge = boost::json::value(identity::random_url_token());
  const std::string token = identity::random_url_token();
  RUK_CHECK(identity::save_login_flow(ctx, token, flow));
  boost::json::object options;
  options["allowCredentials"] = boost::json::array{};
  options["challenge"] = std::move(*challenge);
  options["rpId"] = rp_id;
  options["timeout"] = 300000;
  options["userVerification"] = "required";
  return PasskeyStart{token, json::write(boost::json::object{{"public_key", std::move(options)}})};
}

Result<identity::LoginOutcome, ApiError> finish_passkey_login(const IdentityContext& ctx, const Request& request,
                                                              const PasskeyAssertion& body) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  if (!ctx.provider->capabilities().session_login) return fail(identity::method_disabled_error());
  auto flow = RUK_TRY(identity::load_login_flow(ctx, token));
  if (!flow) return fail(identity::login_expired_error());
  if (!flow->session || !flow->user_id) return fail(identity::invalid_credentials_error());
  auto answered = ctx.provider->finish_login(*flow->session, identity::check::PasskeyAnswer{body.credential_json});
  if (!answered) return fail(identity::credential_check_error(answered.error()));
  auto organisation = RUK_TRY(identity::require_organisation(ctx, flow->organisation_id));
  auto user = RUK_TRY(identity::require_user(ctx, organisation.id, *flow->user_id));
  flow->session = answered->session;
  return identity::complete_login(ctx, organisation, user, std::move(*flow), token);
}

}  // namespace

Response sign_in_step_answer(const IdentityContext& ctx, const Request& request,
                             const Result<identity::LoginOutcome, ApiError>& result) {
  if (!result) return sign_in_error(result.error(), {401, 403, 409, 422, 429, 503});
  return login_outcome_answer(ctx, request.headers, *result);
}

std::vector<Route> passkey_sign_in_routes(Ctx ctx) {
  return {
      Route{auth_meta("POST", "/v1/auth/login/passkey/options", "startPasskeyLogin",
                      "Starts a passkey sign-in (identifier first: the issuer needs to know the person).",
                      {403, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto body = RUK_TRY(json_body<EmailLogin>(request));
              // Known and unknown people take the same minimum time to answer.
              const auto deadline = std::chrono::steady_clock::now() + ctx->settings.min_refusal_time;
              auto started = start_passkey_login(*ctx, client_address(*ctx, request), body);
              std::this_thread::sleep_until(deadline);
              if (!started) return sign_in_error(started.error(), {403, 422, 429, 503});
              Response response = no_store_json(200, started->options_json);
              response.headers.add("set-cookie", identity::set_login_cookie(ctx->settings.secure_cookies, started->flow_token));
              return response;
            }},
      Route{auth_meta("POST", "/v1/auth/login/passkey/verify", "finishPasskeyLogin",
                      "Answers the passkey challenge of `startPasskeyLogin`.", {401, 403, 409, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto body = RUK_TRY(json_body<PasskeyAssertion>(request));
              return sign_in_step_answer(*ctx, request, finish_passkey_login(*ctx, request, body));
            }},
  };
}

}  // namespace ruk::api::auth
