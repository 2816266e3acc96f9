#include "ruk/core/identity/passkey_sign_in.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::identity {
namespace {

// The provider's challenge for a known person, or nothing (then a random one answers).
std::optional<boost::json::value> provider_challenge(const IdentityContext& ctx, const SignInUser& person,
                                                     const std::string& rp_id, LoginFlow& flow) {
  auto session = ctx.provider->start_login(person.subject);
  if (!session) return std::nullopt;
  auto challenged = ctx.provider->finish_login(*session, check::PasskeyChallenge{true, rp_id});
  if (!challenged || !challenged->request_options_json) return std::nullopt;
  auto options = json::parse(*challenged->request_options_json);
  if (!options || !options->is_object() || !options->get_object().contains("challenge")) return std::nullopt;
  flow.user_id = person.user.id;
  flow.session = challenged->session;
  return options->get_object().at("challenge");
}

}  // namespace

Result<PasskeyLoginStart, AuthError> start_passkey_login(const IdentityContext& ctx, std::string_view client,
                                                         const SignInAttempt& attempt) {
  if (!ctx.provider->capabilities().session_login) return fail(Refusal::kMethodDisabled);
  if (attempt.code_challenge) {
    return fail(InvalidInput{{}, {}, "passkeys sign in on the web; the app hands them to the browser", std::nullopt,
                std::nullopt});
  }
  const std::string slug = normalise_identifier(attempt.organisation_slug);
  const std::string email = normalise_identifier(attempt.email);
  RUK_CHECK(check_sign_in_attempts(ctx, client, "email:" + slug + ":" + email));
  const std::string return_to = safe_return_path(attempt.return_to).value_or("/");
  auto organisation = RUK_TRY(organisation_by_slug(ctx, slug));
  if (organisation && !effective_login_methods(*organisation).passkey) return fail(Refusal::kMethodDisabled);
  const std::string rp_id = passkey_rp_id(ctx.settings.public_address);
  std::optional<SignInUser> person;
  if (organisation) person = RUK_TRY(find_sign_in_user(ctx, organisation->id, email));
  auto flow = new_login_flow(organisation ? organisation->id : std::string(), return_to, ctx.now().unix_seconds());
  std::optional<boost::json::value> challenge;
  if (person) challenge = provider_challenge(ctx, *person, rp_id, flow);
  // An unknown organisation or person gets a challenge that nothing can answer, so the answer
  // does not tell whether they exist.
  if (!challenge) challenge = boost::json::value(random_url_token());
  const std::string token = random_url_token();
  RUK_CHECK(save_login_flow(ctx, token, flow));
  boost::json::object options;
  options["allowCredentials"] = boost::json::array{};
  options["challenge"] = std::move(*challenge);
  options["rpId"] = rp_id;
  options["timeout"] = 300000;
  options["userVerification"] = "required";
  return PasskeyLoginStart{token, json::write(boost::json::object{{"public_key", std::move(options)}})};
}

Result<LoginOutcome, AuthError> finish_passkey_login(const IdentityContext& ctx,
                                                     const std::optional<std::string>& flow_token,
                                                     const std::string& credential_json) {
  if (!ctx.provider->capabilities().session_login) return fail(Refusal::kMethodDisabled);
  auto flow = RUK_TRY(load_login_flow(ctx, flow_token));
  if (!flow) return fail(Refusal::kLoginExpired);
  if (!flow->session || !flow->user_id) return fail(Refusal::kInvalidCredentials);
  auto answered = ctx.provider->finish_login(*flow->session, check::PasskeyAnswer{credential_json});
  if (!answered) return fail(credential_check_failure(answered.error()));
  auto organisation = RUK_TRY(require_organisation(ctx, flow->organisation_id));
  auto user = RUK_TRY(require_user(ctx, organisation.id, *flow->user_id));
  flow->session = answered->session;
  return complete_login(ctx, organisation, user, std::move(*flow), flow_token);
}

}  // namespace ruk::identity
