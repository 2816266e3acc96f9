// A forgotten password: POST /v1/auth/password-reset and /v1/auth/password-reset/complete.
#include <spdlog/spdlog.h>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/email_links.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

Result<Response, ApiError> request_password_reset(const Ctx& ctx, const std::string& client,
                                                  const PasswordResetRequest& body) {
  const std::string slug = identity::normalise_identifier(body.organisation_slug);
  const std::string email = identity::normalise_identifier(body.email);
  RUK_CHECK(identity::check_sign_in_attempts(*ctx, client, "reset:" + slug + ":" + email));
  if (!ctx->provider->capabilities().password_reset) {
    return fail(identity::identity_error_to_api_error(identity::IdentityError::unsupported("password reset")));
  }
  RUK_CHECK(identity::ensure_email_available(*ctx));
  const Response accepted = Response::empty(202);
  auto organisation = RUK_TRY(identity::organisation_by_slug(*ctx, slug));
  if (!organisation || !identity::effective_login_methods(*organisation).password) return accepted;
  auto user = ctx->stores->user_store->find_user_by_email(organisation->id, email);
  if (!user) return fail(identity::api_error_from_store_error(user.error()));
  if (!*user || (*user)->status != store::UserStatus::kActive || !(*user)->identity) return accepted;
  // The answer never waits for the e-mail, so it says nothing about whether the address is known.
  ctx->spawn([ctx, organisation = *organisation, user = **user] {
    if (auto sent = identity::send_password_reset_link(*ctx, organisation, user, std::nullopt); !sent) {
      spdlog::warn("a password-reset link was not sent: {}", sent.error().code);
    }
  });
  return accepted;
}

Result<Response, ApiError> complete_password_reset(const IdentityContext& ctx, const std::string& client,
                                                   const PasswordResetCompletion& body) {
  if (auto problem = identity::check_password_length("new_password", body.new_password)) return fail(std::move(*problem));
  auto organisation = RUK_TRY(identity::find_link_organisation(ctx, client, body.organisation_slug, "reset", body.user_id));
  RUK_CHECK(identity::require_sign_in_method_enabled(organisation));
  auto user = ctx.stores->user_store->get_user(organisation.id, body.user_id);
  if (!user) return fail(identity::api_error_from_store_error(user.error()));
  if (!*user || (*user)->status != store::UserStatus::kActive) return fail(identity::link_invalid_error());
  auto subject = RUK_TRY(identity::linked_identity_subject(**user));
  auto completed = ctx.provider->complete_password_reset(subject, body.code, body.new_password);
  if (!completed) return fail(identity::password_error_to_api_error("new_password", completed.error()));
  RUK_CHECK(identity::notify_identity_user_change(ctx, **user));
  auto ended = ctx.stores->session_store->delete_user_sessions(organisation.id, (*user)->id, std::nullopt);
  if (!ended) return fail(identity::api_error_from_store_error(ended.error()));
  return Response::empty(204);
}

}  // namespace

std::vector<Route> password_reset_routes(Ctx ctx) {
  return {
      Route{auth_meta("POST", "/v1/auth/password-reset", "requestPasswordReset",
                      "Emails a password-reset link when the address belongs to someone.", {422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<PasswordResetRequest>(request));
              auto answer = request_password_reset(ctx, client, body);
              if (!answer) return sign_in_error(answer.error(), {422, 429, 503}, false);
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/password-reset/complete", "completePasswordReset",
                      "Sets a new password with the code from the reset email.", {401, 403, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<PasswordResetCompletion>(request));
              auto answer = complete_password_reset(*ctx, client, body);
              if (!answer) return sign_in_error(answer.error(), {401, 403, 422, 429, 503}, false);
              return answer;
            }},
  };
}

}  // namespace ruk::api::auth
