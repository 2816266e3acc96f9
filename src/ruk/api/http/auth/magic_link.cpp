// Sign-in by e-mailed link: POST /v1/auth/login/magic-link and /v1/auth/login/magic-link/verify.
#include <spdlog/spdlog.h>

#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/json.hpp"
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
#include "ruk/events/v1/access.pb.h"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

store::OutboxEvent magic_link_requested(const IdentityContext& ctx, const std::string& organisation_id,
                                        const std::string& user_id) {
  events::v1::MagicLinkRequested message;
  message.set_user_id(user_id);
  return identity::outbox_event(std::nullopt, organisation_id,
                                events::Payload::of<events::PayloadKind::user_magic_link_requested>(std::move(message)),
                                ctx.now());
}

// The e-mail of one link request, run after the answer has gone out. Any failure ends it quietly:
// the person simply gets no link.
void send_magic_link(const IdentityContext& ctx, const std::string& token, identity::LoginFlow flow,
                     const store::OrganisationRecord& organisation, const std::optional<identity::SignInUser>& person) {
  if (!person) {
    const store::OutboxEvent events[] = {magic_link_requested(ctx, organisation.id, "")};
    (void)ctx.stores->outbox_store->append_outbox(events);
    return;
  }
  auto session = ctx.provider->start_login(person->subject);
  if (!session) return;
  auto requested = ctx.provider->finish_login(*session, identity::check::LinkRequest{});
  if (!requested || !requested->link_code) return;
  flow.user_id = person->user.id;
  flow.session = requested->session;
  if (!identity::save_login_flow(ctx, token, flow)) return;
  const std::string link = ctx.settings.public_address + (flow.code_challenge ? "/native" : "") + "/login/" +
                           organisation.slug + "/magic?code=" + form_urlencode(*requested->link_code);
  auto email = identity::request_email(ctx, std::nullopt, organisation.id, "magic-link", person->user,
                                       {{"magic_link_url", link}}, {});
  if (!email) return;
  const store::OutboxEvent events[] = {magic_link_requested(ctx, organisation.id, person->user.id), std::move(*email)};
  if (auto appended = ctx.stores->outbox_store->append_outbox(events); !appended) {
    spdlog::warn("a sign-in link was not queued: {}", appended.error().message());
  }
}

Result<Response, ApiError> request_magic_link(const Ctx& ctx, const std::string& client, const EmailLogin& body) {
  if (!ctx->provider->capabilities().session_login) return fail(identity::method_disabled_error());
  if (body.code_challenge) RUK_CHECK(identity::check_code_challenge(*body.code_challenge));
  const std::string slug = identity::normalise_identifier(body.organisation_slug);
  const std::string email = identity::normalise_identifier(body.email);
  RUK_CHECK(identity::check_sign_in_attempts(*ctx, client, "email:" + slug + ":" + email));
  RUK_CHECK(identity::ensure_email_available(*ctx));
  const std::string return_to = identity::safe_return_path(body.return_to).value_or("/");
  auto organisation = RUK_TRY(identity::organisation_by_slug(*ctx, slug));
  const std::string token = identity::random_url_token();
  if (organisation && !identity::effective_login_methods(*organisation).magic_link) {
    return fail(identity::method_disabled_error());
  }
  auto flow = identity::new_login_flow(organisation ? organisation->id : std::string(), return_to,
                                       ctx->now().unix_seconds());
  if (organisation) flow.code_challenge = body.code_challenge;
  RUK_CHECK(identity::save_login_flow(*ctx, token, flow));
  if (organisation) {
    auto person = RUK_TRY(identity::find_sign_in_user(*ctx, organisation->id, email));
    ctx->spawn([ctx, token, flow, organisation = *organisation, person] {
      send_magic_link(*ctx, token, flow, organisation, person);
    });
  }
  // The same answer whether or not the address belongs to someone.
  if (body.code_challenge) return no_store_json(202, json::write(boost::json::object{{"flow_token", token}}));
  Response response = no_store_json(202, "{}");
  response.headers.add("set-cookie", identity::set_login_cookie(ctx->settings.secure_cookies, token));
  return response;
}

Result<identity::LoginOutcome, ApiError> verify_magic_link(const IdentityContext& ctx, const Request& request,
                                                           const std::string& client, const MagicLinkVerify& body) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  if (!ctx.provider->capabilities().session_login) return fail(identity::method_disabled_error());
  auto flow = RUK_TRY(identity::load_login_flow(ctx, token));
  if (flow && flow->user_id) {
    RUK_CHECK(identity::check_sign_in_attempts_for(ctx, client, "magic", flow->organisation_id, *flow->user_id));
  } else {
    RUK_CHECK(identity::check_sign_in_attempts(ctx, client, std::nullopt));
  }
  const ApiError other_browser = new_api_error(
      409, "link_other_browser", "open the link in the browser where you requested it, or request a new link here");
  if (!flow) return fail(other_browser);
  auto organisation = RUK_TRY(identity::organisation_by_slug(ctx, body.organisation_slug));
  if (!organisation || organisation->id != flow->organisation_id) return fail(other_browser);
  if (flow->stage != identity::LoginStage::kStarted) return fail(other_browser);
  if (!flow->session || !flow->user_id) return fail(identity::link_invalid_error());
  auto checked = ctx.provider->finish_login(*flow->session, identity::check::LinkCode{body.code});
  if (!checked) return fail(identity::link_invalid_error());
  auto user = RUK_TRY(identity::require_user(ctx, organisation->id, *flow->user_id));
  events::v1::MagicLinkUsed message;
  message.set_user_id(user.id);
  const store::OutboxEvent events[] = {identity::outbox_event(
      std::nullopt, organisation->id,
      events::Payload::of<events::PayloadKind::user_magic_link_used>(std::move(message)), ctx.now())};
  if (auto appended = ctx.stores->outbox_store->append_outbox(events); !appended) {
    return fail(identity::api_error_from_store_error(appended.error()));
  }
  flow->session = checked->session;
  return identity::complete_login(ctx, *organisation, user, std::move(*flow), token);
}

}  // namespace

std::vector<Route> magic_link_routes(Ctx ctx) {
  return {
      Route{auth_meta("POST", "/v1/auth/login/magic-link", "requestMagicLink",
                      "Emails a single-use sign-in link valid for 15 minutes.", {403, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<EmailLogin>(request));
              auto answer = request_magic_link(ctx, client, body);
              if (!answer) return sign_in_error(answer.error(), {403, 422, 429, 503});
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/login/magic-link/verify", "verifyMagicLink",
                      "Continues signing in with the code of a magic link.", {401, 403, 409, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<MagicLinkVerify>(request));
              return sign_in_step_answer(*ctx, request, verify_magic_link(*ctx, request, client, body));
            }},
  };
}

}  // namespace ruk::api::auth
