#include "ruk/core/identity/password_sign_in.hpp"

#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {

Result<LoginOutcome, AuthError> password_sign_in(const IdentityContext& ctx, std::string_view client,
                                                 const SignInAttempt& attempt, const std::string& password) {
  if (!ctx.provider->capabilities().session_login) return fail(Refusal::kMethodDisabled);
  if (attempt.code_challenge) RUK_CHECK(check_code_challenge(*attempt.code_challenge));
  const std::string slug = normalise_identifier(attempt.organisation_slug);
  const std::string email = normalise_identifier(attempt.email);
  const std::string attempt_key = "email:" + slug + ":" + email;
  RUK_CHECK(check_sign_in_attempts(ctx, client, attempt_key));
  const std::string return_to = safe_return_path(attempt.return_to).value_or("/");
  auto organisation = RUK_TRY(organisation_by_slug(ctx, slug));
  if (!organisation) return fail(Refusal::kInvalidCredentials);
  if (!effective_login_methods(*organisation).password) return fail(Refusal::kMethodDisabled);
  auto person = RUK_TRY(find_sign_in_user(ctx, organisation->id, email));
  if (!person) return fail(Refusal::kInvalidCredentials);
  auto session = ctx.provider->start_login(person->subject);
  if (!session) return fail(credential_check_failure(session.error()));
  auto checked = ctx.provider->finish_login(*session, check::Password{password});
  if (!checked) return fail(credential_check_failure(checked.error()));
  RUK_CHECK(ctx.stores->login_attempt_store->clear_login_attempts(attempt_key));
  LoginFlow flow = new_login_flow(organisation->id, return_to, ctx.now().unix_seconds());
  flow.user_id = person->user.id;
  flow.session = checked->session;
  flow.code_challenge = attempt.code_challenge;
  return complete_login(ctx, *organisation, person->user, std::move(flow), std::nullopt);
}

}  // namespace ruk::identity
