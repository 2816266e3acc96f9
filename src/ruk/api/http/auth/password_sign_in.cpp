// Password sign-in: POST /v1/auth/login/password.
#include <thread>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

Result<void, ApiError> require_session_login(const IdentityContext& ctx) {
  if (!ctx.provider->capabilities().session_login) return fail(identity::method_disabled_error());
  return {};
}

Result<identity::LoginOutcome, ApiError> password_sign_in(const IdentityContext& ctx, const std::string& client,
                                                          const PasswordLogin& body) {
  RUK_CHECK(require_session_login(ctx));
  if (body.code_challenge) RUK_CHECK(identity::check_code_challenge(*body.code_challenge));
  const std::string slug = identity::normalise_identifier(body.organisation_slug);
  const std::string email = identity::normalise_identifier(body.email);
  const std::string attempt_key = "email:" + slug + ":" + email;
  RUK_CHECK(identity::check_sign_in_attempts(ctx, client, attempt_key));
  const std::string return_to = identity::safe_return_path(body.return_to).value_or("/");
  auto organisation = RUK_TRY(identity::organisation_by_slug(ctx, slug));
  if (!organisation) return fail(identity::invalid_credentials_error());
  if (!identity::effective_login_methods(*organisation).password) return fail(identity::method_disabled_error());
  auto person = RUK_TRY(identity::find_sign_in_user(ctx, organisation->id, email));
  if (!person) return fail(identity::invalid_credentials_error());
  auto session = ctx.provider->start_login(person->subject);
  if (!session) return fail(identity::credential_check_error(session.error()));
  auto checked = ctx.provider->finish_login(*session, identity::check::Password{body.password});
  if (!checked) return fail(identity::credential_check_error(checked.error()));
  if (auto cleared = ctx.stores->login_attempt_store->clear_login_attempts(attempt_key); !cleared) {
    return fail(identity::api_error_from_store_error(cleared.error()));
  }
  identity::LoginFlow flow = identity::new_login_flow(organisation->id, return_to, ctx.now().unix_seconds());
  flow.user_id = person->user.id;
  flow.session = checked->session;
  flow.code_challenge = body.code_challenge;
  return identity::complete_login(ctx, *organisation, person->user, std::move(flow), std::nullopt);
}

Route login_with_password(Ctx ctx) {
  return Route{auth_meta("POST", "/v1/auth/login/password", "loginWithPassword",
                         "Signs in with email and password on the organisation's login page.",
                         {401, 403, 422, 429, 503}),
               [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
                 auto body = RUK_TRY(json_body<PasswordLogin>(request));
                 // Refusals take at least the configured time, whatever caused them, so that an
                 // unknown address cannot be told from a wrong password by the answer's speed.
                 const auto deadline = std::chrono::steady_clock::now() + ctx->settings.min_refusal_time;
                 auto result = password_sign_in(*ctx, client_address(*ctx, request), body);
                 if (!result) {
                   if (result.error().code == "invalid_credentials") std::this_thread::sleep_until(deadline);
                   return sign_in_error(result.error(), {401, 403, 422, 429, 503});
                 }
                 return login_outcome_answer(*ctx, request.headers, *result);
               }};
}

}  // namespace

std::vector<Route> password_sign_in_routes(Ctx ctx) { return {login_with_password(std::move(ctx))}; }

}  // namespace ruk::api::auth
