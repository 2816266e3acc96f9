#include "ruk/core/identity/magic_link_sign_in.hpp"

#include <spdlog/spdlog.h>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/email_links.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {
namespace {

// The e-mail of one link request, run after the answer has gone out. Any failure ends it quietly:
// the person simply gets no link.
void send_magic_link(const IdentityContext& ctx, const std::string& token, LoginFlow flow,
                     const store::OrganisationRecord& organisation, const std::optional<SignInUser>& person) {
  if (!person) {
    const store::OutboxEvent events[] = {magic_link_requested_event(organisation.id, "", ctx.now())};
    (void)ctx.stores->outbox_store->append_outbox(events);
    return;
  }
  auto session = ctx.provider->start_login(person->subject);
  if (!session) return;
  auto requested = ctx.provider->finish_login(*session, check::LinkRequest{});
  if (!requested || !requested->link_code) return;
  flow.user_id = person->user.id;
  flow.session = requested->session;
  if (!save_login_flow(ctx, token, flow)) return;
  const std::string link = ctx.settings.public_address + (flow.code_challenge ? "/native" : "") + "/login/" +
                           organisation.slug + "/magic?code=" + form_urlencode(*requested->link_code);
  auto email = request_email(ctx, std::nullopt, organisation.id, "magic-link", person->user,
                             {{"magic_link_url", link}}, {});
  if (!email) return;
  const store::OutboxEvent events[] = {magic_link_requested_event(organisation.id, person->user.id, ctx.now()),
                                       std::move(*email)};
  if (auto appended = ctx.stores->outbox_store->append_outbox(events); !appended) {
    spdlog::warn("a sign-in link was not queued: {}", appended.error().message());
  }
}

}  // namespace

Result<MagicLinkRequested, AuthError> request_magic_link(const std::shared_ptr<const IdentityContext>& ctx,
                                                         std::string_view client, const SignInAttempt& attempt) {
  if (!ctx->provider->capabilities().session_login) return fail(Refusal::kMethodDisabled);
  if (attempt.code_challenge) RUK_CHECK(check_code_challenge(*attempt.code_challenge));
  const std::string slug = normalise_identifier(attempt.organisation_slug);
  const std::string email = normalise_identifier(attempt.email);
  RUK_CHECK(check_sign_in_attempts(*ctx, client, "email:" + slug + ":" + email));
  RUK_CHECK(ensure_email_available(*ctx));
  const std::string return_to = safe_return_path(attempt.return_to).value_or("/");
  auto organisation = RUK_TRY(organisation_by_slug(*ctx, slug));
  const std::string token = random_url_token();
  if (organisation && !effective_login_methods(*organisation).magic_link) return fail(Refusal::kMethodDisabled);
  auto flow = new_login_flow(organisation ? organisation->id : std::string(), return_to, ctx->now().unix_seconds());
  if (organisation) flow.code_challenge = attempt.code_challenge;
  RUK_CHECK(save_login_flow(*ctx, token, flow));
  if (organisation) {
    auto person = RUK_TRY(find_sign_in_user(*ctx, organisation->id, email));
    ctx->spawn([ctx, token, flow, organisation = *organisation, person] {
      send_magic_link(*ctx, token, flow, organisation, person);
    });
  }
  return MagicLinkRequested{token, attempt.code_challenge.has_value()};
}

Result<LoginOutcome, AuthError> verify_magic_link(const IdentityContext& ctx, std::string_view client,
                                                  const std::optional<std::string>& flow_token,
                                                  std::string_view organisation_slug, const std::string& code) {
  if (!ctx.provider->capabilities().session_login) return fail(Refusal::kMethodDisabled);
  auto flow = RUK_TRY(load_login_flow(ctx, flow_token));
  if (flow && flow->user_id) {
    RUK_CHECK(check_sign_in_attempts_for(ctx, client, "magic", flow->organisation_id, *flow->user_id));
  } else {
    RUK_CHECK(check_sign_in_attempts(ctx, client, std::nullopt));
  }
  if (!flow) return fail(Refusal::kLinkOtherBrowser);
  auto organisation = RUK_TRY(organisation_by_slug(ctx, organisation_slug));
  if (!organisation || organisation->id != flow->organisation_id) return fail(Refusal::kLinkOtherBrowser);
  if (flow->stage != LoginStage::kStarted) return fail(Refusal::kLinkOtherBrowser);
  if (!flow->session || !flow->user_id) return fail(Refusal::kLinkInvalid);
  auto checked = ctx.provider->finish_login(*flow->session, check::LinkCode{code});
  if (!checked) return fail(Refusal::kLinkInvalid);
  auto user = RUK_TRY(require_user(ctx, organisation->id, *flow->user_id));
  const store::OutboxEvent events[] = {magic_link_used_event(organisation->id, user.id, ctx.now())};
  RUK_CHECK(ctx.stores->outbox_store->append_outbox(events));
  flow->session = checked->session;
  return complete_login(ctx, *organisation, user, std::move(*flow), flow_token);
}

}  // namespace ruk::identity
