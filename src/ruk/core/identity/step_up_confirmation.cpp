#include "ruk/core/identity/step_up_confirmation.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {
namespace {

constexpr std::int64_t kPasskeyChallengeSeconds = 300;

// The provider session of a pending passkey challenge, when the record belongs to this session.
std::optional<LoginSession> read_pending_login(const boost::json::value& v, const std::string& hash) {
  if (!v.is_object()) return std::nullopt;
  const auto& o = v.get_object();
  const auto* session_hash = o.if_contains("session_hash");
  const auto* login = o.if_contains("login");
  if (session_hash == nullptr || !session_hash->is_string() || session_hash->get_string() != hash || login == nullptr ||
      !login->is_object()) {
    return std::nullopt;
  }
  const auto& l = login->get_object();
  LoginSession s;
  for (auto [name, field] : {std::pair{"session_id", &s.session_id}, std::pair{"session_token", &s.session_token},
       std::pair{"subject", &s.subject}}) {
    const auto* value = l.if_contains(name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    *field = std::string(value->get_string());
  }
  return s;
}

}  // namespace

Result<void, AuthError> confirm_with_secret(const IdentityContext& ctx, const StepUpCaller& caller,
                                            std::string_view client, StepUpMethod method, const ProviderCheck& check) {
  RUK_CHECK(check_sign_in_attempts_for(ctx, client, "step-up", caller.organisation.id, caller.user.id));
  auto subject = RUK_TRY(check_step_up_method(ctx, caller, method));
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(session.error());
  auto checked = ctx.provider->finish_login(*session, check);
  if (!checked) {
    return fail(method == StepUpMethod::kTotp ? totp_code_failure(checked.error())
                                              : credential_check_failure(checked.error()));
  }
  auto hash = RUK_TRY(require_step_up_session(caller));
  return record_step_up(ctx, hash);
}

Result<boost::json::value, AuthError> start_passkey_step_up(const IdentityContext& ctx, const StepUpCaller& caller) {
  auto subject = RUK_TRY(check_step_up_method(ctx, caller, StepUpMethod::kPasskey));
  auto hash = RUK_TRY(require_step_up_session(caller));
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(session.error());
  auto challenged =
      ctx.provider->finish_login(*session, check::PasskeyChallenge{true, passkey_rp_id(ctx.settings.public_address)});
  if (!challenged) return fail(challenged.error());
  if (!challenged->request_options_json) return fail(InternalFault{"the provider made no passkey challenge"});
  auto options = json::parse(*challenged->request_options_json);
  if (!options) return fail(InternalFault{"the provider's passkey options are not JSON"});
  const std::string key = passkey_step_up_key(hash);
  const std::string record = json::write(boost::json::object{
      {"session_hash", hash}, {"login", json::parse(login_session_to_json(challenged->session)).value()}});
  auto sealed = RUK_TRY(seal_string(ctx, key, record));
  RUK_CHECK(ctx.stores->login_flow_store->put_login_flow(key, sealed, std::chrono::seconds(kPasskeyChallengeSeconds)));
  return std::move(*options);
}

Result<void, AuthError> finish_passkey_step_up(const IdentityContext& ctx, const StepUpCaller& caller,
                                               const std::string& credential_json) {
  RUK_CHECK(check_step_up_method(ctx, caller, StepUpMethod::kPasskey));
  auto hash = RUK_TRY(require_step_up_session(caller));
  const std::string key = passkey_step_up_key(hash);
  auto taken = RUK_TRY(ctx.stores->login_flow_store->take_login_flow(key));
  if (!taken) return fail(Refusal::kStepUpFailed);
  auto opened = open_sealed_string(ctx, key, *taken);
  if (!opened) return fail(Refusal::kStepUpFailed);
  auto parsed = json::parse(*opened);
  if (!parsed) return fail(Refusal::kStepUpFailed);
  auto login = read_pending_login(*parsed, hash);
  if (!login) return fail(Refusal::kStepUpFailed);
  auto answered = ctx.provider->finish_login(*login, check::PasskeyAnswer{credential_json});
  if (!answered) return fail(credential_check_failure(answered.error()));
  return record_step_up(ctx, hash);
}

Result<IssuerStepUp, AuthError> start_issuer_step_up(const IdentityContext& ctx, const StepUpCaller& caller,
                                                     const std::optional<std::string>& return_to) {
  auto path = safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) {
    return fail(
        InvalidInput{"return_to", "invalid", "return_to must be a same-origin path", std::nullopt, std::nullopt});
  }
  auto auth_request = new_auth_request(ctx.settings.scopes);
  auth_request.reauthenticate = true;
  auto url = ctx.oidc->authorize_url(auth_request);
  if (!url) return fail(provider_unavailable(url.error().message));
  auto hash = RUK_TRY(require_step_up_session(caller));
  auto flow = new_login_flow(caller.organisation.id, *path, ctx.now().unix_seconds());
  flow.auth_request = std::move(auth_request);
  flow.step_up_session = hash;
  const std::string token = random_url_token();
  RUK_CHECK(save_login_flow(ctx, token, flow));
  return IssuerStepUp{*url, token};
}

}  // namespace ruk::identity
