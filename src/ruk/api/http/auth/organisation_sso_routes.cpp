// Single sign-on through an organisation's identity provider, as browser navigations:
// GET /v1/auth/sso/{slug}/{idp_id}/start and GET /v1/auth/sso/intent. Every outcome is a 302.
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/organisation_sso.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;
using identity::LoginFailure;

Result<Response, ApiError> start_sso(const IdentityContext& ctx, Request& request) {
  static constexpr std::string_view kFields[] = {"return_to"};
  auto return_to = RUK_TRY(QueryReader::from_request(request, kFields).optional_string("return_to"));
  const std::string slug = unicode_lower(request.path_param("slug").value_or(""));
  const std::string idp_id(request.path_param("idp_id").value_or(""));
  auto fail_with = [&](std::optional<std::string> s, std::string_view code) {
    return sign_in_redirect(identity::login_failure_location(LoginFailure::for_organisation(std::move(s), code)));
  };
  auto path = identity::safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) return fail_with(slug, "invalid_return_to");
  auto organisation = ctx.stores->organisation_store->get_organisation_by_slug(identity::normalise_identifier(slug));
  if (!organisation) return fail_with(slug, "sso_failed");
  if (!*organisation) return fail_with(std::nullopt, "organisation_not_found");
  const auto& idps = (*organisation)->login_config.identity_providers;
  auto idp = std::find_if(idps.begin(), idps.end(), [&](const store::IdpRecord& r) { return r.id == idp_id; });
  if (idp == idps.end()) return fail_with(slug, "sso_provider_not_found");
  auto flow = identity::new_login_flow((*organisation)->id, *path, ctx.now().unix_seconds());
  flow.idp_id = idp->id;
  const std::string token = identity::random_url_token();
  if (!identity::save_login_flow(ctx, token, flow)) return fail_with(slug, "sso_failed");
  const std::string success = ctx.settings.public_address + "/api/v1/auth/sso/intent";
  auto url = ctx.provider->start_idp_intent(idp->issuer_idp_id, success, success + "?error=sso_denied");
  if (!url) return fail_with(slug, "sso_failed");
  return sign_in_redirect(*url, {identity::set_login_cookie(ctx.settings.secure_cookies, token)});
}

Result<Response, ApiError> sso_intent_callback(const IdentityContext& ctx, Request& request) {
  static constexpr std::string_view kFields[] = {"id", "token", "error"};
  auto reader = QueryReader::from_request(request, kFields);
  identity::SsoCallbackQuery query;
  query.id = RUK_TRY(reader.optional_string("id"));
  query.token = RUK_TRY(reader.optional_string("token"));
  query.error = RUK_TRY(reader.optional_string("error"));
  const bool secure = ctx.settings.secure_cookies;
  auto outcome = identity::complete_sso_intent(ctx, identity::login_flow_token(request.headers, secure), query);
  if (auto* failed = std::get_if<LoginFailure>(&outcome)) {
    return sign_in_redirect(identity::login_failure_location(*failed), {identity::clear_login_cookie(secure)});
  }
  const auto& done = std::get<identity::SsoCompleted>(outcome);
  const auto& progress = done.outcome.progress;
  std::string location = progress.status == identity::LoginStatus::kSignedIn ? progress.return_to.value_or("/")
                                                                              : "/login/" + done.slug + "?step=mfa";
  std::vector<std::string> cookies;
  if (done.outcome.session) {
    cookies = set_session_cookie(ctx, request.headers, done.outcome.session->organisation_id,
                                 done.outcome.session->token, done.outcome.session->lifetime_minutes);
  }
  if (const auto* set = std::get_if<identity::FlowCookieSet>(&done.outcome.flow_cookie)) {
    cookies.push_back(identity::set_login_cookie(secure, set->token));
  } else if (std::holds_alternative<identity::FlowCookieClear>(done.outcome.flow_cookie)) {
    cookies.push_back(identity::clear_login_cookie(secure));
  }
  return sign_in_redirect(std::move(location), std::move(cookies));
}

}  // namespace

std::vector<Route> organisation_sso_routes(Ctx ctx) {
  return {
      Route{auth_meta("GET", "/v1/auth/sso/{slug}/{idp_id}/start", "startSso",
                      "Starts signing in through one of the organisation's identity providers.", {}),
            [ctx](const AppState&, Request& request) { return start_sso(*ctx, request); }},
      Route{auth_meta("GET", "/v1/auth/sso/intent", "ssoIntentCallback",
                      "Finishes signing in through an organisation's identity provider.", {}),
            [ctx](const AppState&, Request& request) { return sso_intent_callback(*ctx, request); }},
  };
}

}  // namespace ruk::api::auth
