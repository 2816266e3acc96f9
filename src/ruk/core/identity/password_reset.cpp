#include "ruk/core/identity/password_reset.hpp"

#include <spdlog/spdlog.h>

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

namespace ruk::identity {

Result<void, AuthError> request_password_reset(const std::shared_ptr<const IdentityContext>& ctx,
                                               std::string_view client, std::string_view organisation_slug,
                                               std::string_view email) {
  const std::string slug = normalise_identifier(organisation_slug);
  const std::string address = normalise_identifier(email);
  RUK_CHECK(check_sign_in_attempts(*ctx, client, "reset:" + slug + ":" + address));
  if (!ctx->provider->capabilities().password_reset) return fail(IdentityError::unsupported("password reset"));
  RUK_CHECK(ensure_email_available(*ctx));
  auto organisation = RUK_TRY(organisation_by_slug(*ctx, slug));
  if (!organisation || !effective_login_methods(*organisation).password) return {};
  auto user = RUK_TRY(ctx->stores->user_store->find_user_by_email(organisation->id, address));
  if (!user || user->status != store::UserStatus::kActive || !user->identity) return {};
  // The answer never waits for the e-mail, so it says nothing about whether the address is known.
  ctx->spawn([ctx, organisation = *organisation, user = *user] {
    if (auto sent = send_password_reset_link(*ctx, organisation, user, std::nullopt); !sent) {
      spdlog::warn("a password-reset link was not sent: {}", auth_error_text(sent.error()));
    }
  });
  return {};
}

Result<void, AuthError> complete_password_reset(const IdentityContext& ctx, std::string_view client,
                                                const PasswordResetCompletion& completion) {
  if (auto problem = check_password_length("new_password", completion.new_password)) return fail(std::move(*problem));
  auto organisation =
      RUK_TRY(find_link_organisation(ctx, client, completion.organisation_slug, "reset", completion.user_id));
  RUK_CHECK(require_sign_in_method_enabled(organisation));
  auto user = RUK_TRY(ctx.stores->user_store->get_user(organisation.id, completion.user_id));
  if (!user || user->status != store::UserStatus::kActive) return fail(Refusal::kLinkInvalid);
  auto subject = RUK_TRY(linked_identity_subject(*user));
  auto completed = ctx.provider->complete_password_reset(subject, completion.code, completion.new_password);
  if (!completed) return fail(password_failure("new_password", completed.error()));
  RUK_CHECK(notify_identity_user_change(ctx, *user));
  RUK_CHECK(ctx.stores->session_store->delete_user_sessions(organisation.id, user->id, std::nullopt));
  return {};
}

}  // namespace ruk::identity
