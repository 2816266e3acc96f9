// Confirming it's the person again: POST /v1/auth/step-up/password, /totp, /passkey/start,
// /passkey/finish and GET /v1/auth/step-up/issuer.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/identity/step_up.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;
using identity::StepUpMethod;

constexpr std::int64_t kPasskeyChallengeSeconds = 300;

Result<Response, ApiError> confirm_with_secret(const IdentityContext& ctx, const Principal& principal,
                                               const std::string& client, StepUpMethod method,
                                               identity::ProviderCheck check) {
  RUK_CHECK(identity::check_sign_in_attempts_for(ctx, client, "step-up", principal.organisation.id, principal.user.id));
  const auto caller = identity::step_up_caller(principal);
  auto subject = RUK_TRY(identity::check_step_up_method(ctx, caller, method));
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(identity::identity_error_to_api_error(session.error()));
  auto checked = ctx.provider->finish_login(*session, check);
  if (!checked) {
    return fail(method == StepUpMethod::kTotp ? identity::totp_code_error(checked.error())
                                              : identity::credential_check_error(checked.error()));
  }
  auto hash = RUK_TRY(identity::require_step_up_session(caller));
  RUK_CHECK(identity::record_step_up(ctx, hash));
  return Response::empty(204);
}

Result<Response, ApiError> start_passkey_step_up(const IdentityContext& ctx, const Principal& principal) {
  const auto caller = identity::step_up_caller(principal);
  auto subject = RUK_TRY(identity::check_step_up_method(ctx, caller, StepUpMethod::kPasskey));
  auto hash = RUK_TRY(identity::require_step_up_session(caller));
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(identity::identity_error_to_api_error(session.error()));
  auto challenged = ctx.provider->finish_login(
      *session, identity::check::PasskeyChallenge{true, identity::passkey_rp_id(ctx.settings.public_address)});
  if (!challenged) return fail(identity::identity_error_to_api_error(challenged.error()));
  if (!challenged->request_options_json) return fail(internal_error("the provider made no passkey challenge"));
  auto options = json::parse(*challenged->request_options_json);
  if (!options) return fail(internal_error("the provider's passkey options are not JSON"));
  const std::string key = identity::passkey_step_up_key(hash);
  const std::string record = json::write(boost::json::object{
      {"session_hash", hash}, {"login", json::parse(identity::login_session_to_json(challenged->session)).value()}});
  auto sealed = RUK_TRY(identity::seal_string(ctx, key, record));
  auto put = ctx.stores->login_flow_store->put_login_flow(key, sealed, std::chrono::seconds(kPasskeyChallengeSeconds));
  if (!put) return fail(identity::api_error_from_store_error(put.error()));
  return Response::json(200, json::write(boost::json::object{{"public_key", std::move(*options)}}));
}

std::optional<identity::LoginSession> read_pending_login(const boost::json::value& v, const std::string& hash) {
  if (!v.is_object()) return std::nullopt;
  const auto& o = v.get_object();
  const auto* session_hash = o.if_contains("session_hash");
  const auto* login = o.if_contains("login");
  if (session_hash == nullptr || !session_hash->is_string() || session_hash->get_string() != hash || login == nullptr ||
      !login->is_object()) {
    return std::nullopt;
  }
  const auto& l = login->get_object();
  identity::LoginSession s;
  for (auto [name, field] : {std::pair{"session_id", &s.session_id}, std::pair{"session_token", &s.session_token},
                             std::pair{"subject", &s.subject}}) {
    const auto* value = l.if_contains(name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    *field = std::string(value->get_string());
  }
  return s;
}

Result<Response, ApiError> finish_passkey_step_up(const IdentityContext& ctx, const Principal& principal,
                                                  const PasskeyAssertion& body) {
  const auto caller = identity::step_up_caller(principal);
  RUK_CHECK(identity::check_step_up_method(ctx, caller, StepUpMethod::kPasskey));
  auto hash = RUK_TRY(identity::require_step_up_session(caller));
  const std::string key = identity::passkey_step_up_key(hash);
  auto taken = ctx.stores->login_flow_store->take_login_flow(key);
  if (!taken) return fail(identity::api_error_from_store_error(taken.error()));
  const ApiError not_confirmed = new_api_error(401, "step_up_failed", "that didn't confirm it's you, try again");
  if (!*taken) return fail(not_confirmed);
  auto opened = identity::open_sealed_string(ctx, key, *taken);
  if (!opened) return fail(not_confirmed);
  auto parsed = json::parse(*opened);
  if (!parsed) return fail(not_confirmed);
  auto login = read_pending_login(*parsed, hash);
  if (!login) return fail(not_confirmed);
  auto answered = ctx.provider->finish_login(*login, identity::check::PasskeyAnswer{body.credential_json});
  if (!answered) return fail(identity::credential_check_error(answered.error()));
  RUK_CHECK(identity::record_step_up(ctx, hash));
  return Response::empty(204);
}

Result<Response, ApiError> start_issuer_step_up(const IdentityContext& ctx, const Principal& principal,
                                                const Request& request) {
  const auto caller = identity::step_up_caller(principal);
  RUK_CHECK(identity::check_step_up_method(ctx, caller, StepUpMethod::kIssuer));
  auto return_to = RUK_TRY(QueryReader::from_text(request.query().value_or("")).optional_string("return_to"));
  auto path = identity::safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) return fail(validation_error("return_to", "invalid", "return_to must be a same-origin path"));
  auto auth_request = identity::new_auth_request(ctx.settings.scopes);
  auth_request.reauthenticate = true;
  auto url = ctx.oidc->authorize_url(auth_request);
  if (!url) return fail(identity::identity_error_to_api_error(identity::IdentityError::unavailable(url.error().message)));
  auto hash = RUK_TRY(identity::require_step_up_session(caller));
  auto flow = identity::new_login_flow(principal.organisation.id, *path, ctx.now().unix_seconds());
  flow.auth_request = std::move(auth_request);
  flow.step_up_session = hash;
  const std::string token = identity::random_url_token();
  RUK_CHECK(identity::save_login_flow(ctx, token, flow));
  Response response = Response::empty(302);
  response.headers.add("location", *url);
  response.headers.add("set-cookie", identity::set_login_cookie(ctx.settings.secure_cookies, token));
  return response;
}

template <class Body, class Run>
Handler step_up_handler(Ctx ctx, std::initializer_list<std::uint16_t> declared, bool with_client, Run run) {
  std::vector<std::uint16_t> statuses(declared);
  return [ctx, statuses, with_client, run](const AppState& state, Request& request) -> Result<Response, ApiError> {
    const std::string client = with_client ? client_address(*ctx, request) : std::string();
    auto principal = RUK_TRY(principal_from_request(request, state));
    Body body{};
    if constexpr (!std::is_same_v<Body, std::monostate>) body = RUK_TRY(json_body<Body>(request));
    auto answer = run(*ctx, principal, client, body, request);
    if (!answer) {
      const ApiError& e = answer.error();
      if (e.is_transient()) return with_retry_after(api_error_into_response(503, error_detail(e)));
      const bool kept = std::find(statuses.begin(), statuses.end(), e.status) != statuses.end() ||
                        e.code == "invalid_query";
      return api_error_into_response(kept ? e.status : 500, error_detail(e));
    }
    return answer;
  };
}

}  // namespace

std::vector<Route> step_up_routes(Ctx ctx) {
  std::vector<Route> routes;
  routes.push_back(Route{
      auth_meta("POST", "/v1/auth/step-up/password", "stepUpWithPassword",
                "Confirms it's the person with their password before a step-up action (`step_up_required`).",
                {401, 403, 409, 422, 429, 503}),
      step_up_handler<StepUpPassword>(ctx, {401, 403, 409, 422, 429, 503}, true,
                                      [](const IdentityContext& c, const Principal& p, const std::string& client,
                                         const StepUpPassword& b, const Request&) {
                                        return confirm_with_secret(c, p, client, StepUpMethod::kPassword,
                                                                   identity::check::Password{b.password});
                                      })});
  routes.push_back(Route{
      auth_meta("POST", "/v1/auth/step-up/totp", "stepUpWithTotp",
                "Confirms it's the person with a code from their authenticator app before a step-up action.",
                {401, 403, 422, 429, 503}),
      step_up_handler<CodeInput>(ctx, {401, 403, 422, 429, 503}, true,
                                 [](const IdentityContext& c, const Principal& p, const std::string& client,
                                    const CodeInput& b, const Request&) {
                                   return confirm_with_secret(c, p, client, StepUpMethod::kTotp,
                                                              identity::check::TotpCode{b.code});
                                 })});
  routes.push_back(Route{auth_meta("POST", "/v1/auth/step-up/passkey/start", "startPasskeyStepUp",
                                   "Starts confirming it's the person with a passkey.", {401, 403, 409, 422, 503}),
                         step_up_handler<std::monostate>(ctx, {401, 403, 409, 422, 503}, false,
                                                         [](const IdentityContext& c, const Principal& p,
                                                            const std::string&, const std::monostate&,
                                                            const Request&) { return start_passkey_step_up(c, p); })});
  routes.push_back(Route{auth_meta("POST", "/v1/auth/step-up/passkey/finish", "finishPasskeyStepUp",
                                   "Answers the passkey challenge of `startPasskeyStepUp`.",
                                   {401, 403, 409, 422, 429, 503}),
                         step_up_handler<PasskeyAssertion>(
                             ctx, {401, 403, 409, 422, 429, 503}, false,
                             [](const IdentityContext& c, const Principal& p, const std::string&,
                                const PasskeyAssertion& b, const Request&) { return finish_passkey_step_up(c, p, b); })});
  routes.push_back(Route{auth_meta("GET", "/v1/auth/step-up/issuer", "startIssuerStepUp",
                                   "For an external issuer, confirms it's the person by signing in again at the issuer.",
                                   {401, 403, 422, 503}),
                         step_up_handler<std::monostate>(ctx, {401, 403, 422, 503}, false,
                                                         [](const IdentityContext& c, const Principal& p,
                                                            const std::string&, const std::monostate&,
                                                            const Request& r) { return start_issuer_step_up(c, p, r); })});
  return routes;
}

}  // namespace ruk::api::auth
