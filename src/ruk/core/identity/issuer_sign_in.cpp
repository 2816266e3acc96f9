#include "ruk/core/identity/issuer_sign_in.hpp"

#include <boost/json.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/email_address.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/identity/step_up.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity {
namespace {

constexpr int kLinkTries = 5;
constexpr std::int64_t kStepUpFreshnessSeconds = 960;

std::optional<std::string> string_claim(const boost::json::object& claims, std::string_view name) {
  const auto* v = claims.if_contains(name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// Redeems the callback's code and checks the ID token against the flow's request.
std::optional<std::pair<TokenSet, boost::json::object>> redeem(const IdentityContext& ctx, const AuthRequest& request,
                                                               const std::string& code) {
  auto tokens = ctx.oidc->token_request({{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"redirect_uri", ctx.oidc->config().redirect_uri},
                                         {"code_verifier", request.pkce_verifier},
                                         {"client_id", ctx.oidc->config().client_id}});
  if (!tokens) {
    spdlog::warn("redeeming an issuer sign-in code failed: {}", tokens.error().message);
    return std::nullopt;
  }
  if (!tokens->id_token) return std::nullopt;
  auto claims = ctx.oidc->verify_id_token(*tokens->id_token, request.nonce);
  if (!claims) {
    spdlog::warn("an issuer ID token was refused: {}", claims.error().message);
    return std::nullopt;
  }
  return std::pair{std::move(*tokens), std::move(*claims)};
}

// Links an unlinked person to the issuer identity; Refusal::kUserNotFound when the person is gone or
// already linked (an account linked to another subject is never re-linked).
Result<store::UserRecord, AuthError> link_user(const IdentityContext& ctx, const std::string& organisation_id,
                                               const std::string& user_id, const std::string& subject,
                                               const std::optional<std::string>& name) {
  auto& users = *ctx.stores->user_store;
  for (int attempt = 0; attempt < kLinkTries; ++attempt) {
    auto read = users.get_user(organisation_id, user_id);
    if (!read) return fail(read.error());
    if (!*read || (*read)->identity) return fail(Refusal::kUserNotFound);
    store::UserRecord after = **read;
    after.identity = store::UserIdentity{ctx.settings.issuer, subject};
    std::vector<std::string> changed{"identity"};
    if (name && after.display_name.empty()) {
      after.display_name = *name;
      changed.push_back("display_name");
    }
    after.updated_at = ctx.now();
    const store::OutboxEvent events[] = {user_updated_event(organisation_id, after.id, changed,
                                                            store::to_text(after.role), store::to_text(after.status),
                                                            after.updated_at)};
    auto written = users.update_user(**read, after, events);
    if (written) return after;
    if (!(written.error().is_conflict(store::StoreConflict::kUserChanged))) {
      return fail(user_change_failure(written.error()));
    }
  }
  return fail(Refusal::kUserChanged);
}

CallbackOutcome step_up_callback(const IdentityContext& ctx, const LoginFlow& flow, const std::string& flow_token,
                                 const CallbackQuery& query) {
  auto failure = [&](std::string_view code) -> CallbackOutcome { return LoginFailure::for_step_up(flow.return_to, code); };
  if (!constant_time_eq(query.state.value_or(""), flow.auth_request->state)) return failure("step_up_failed");
  if (query.error) return failure("step_up_denied");
  if (!query.code) return failure("step_up_failed");
  auto redeemed = redeem(ctx, *flow.auth_request, *query.code);
  if (!redeemed) return failure("step_up_failed");
  const auto& claims = redeemed->second;
  auto session = ctx.stores->session_store->get_session(*flow.step_up_session);
  if (!session || !*session || (*session)->organisation_id != flow.organisation_id) return failure("step_up_failed");
  auto sub = string_claim(claims, "sub");
  if (!sub || *sub != (*session)->subject) return failure("step_up_other_account");
  auto auth_time = integer_seconds_claim(claims, "auth_time");
  if (!auth_time || auth_time->unix_seconds() < flow.expires_at - kStepUpFreshnessSeconds) {
    return failure("step_up_not_fresh");
  }
  if (!record_step_up(ctx, *flow.step_up_session)) return failure("step_up_failed");
  (void)discard_login_flow(ctx, flow_token);
  return CallbackReturned{flow.return_to};
}

// Finds the flow organisation's person for the token: by identity, then by verified e-mail.
Result<store::UserRecord, std::string_view> resolve_user(const IdentityContext& ctx,
                                                         const store::OrganisationRecord& organisation,
                                                         const std::string& sub, const boost::json::object& claims) {
  if (auto linked = find_issuer_user(ctx, organisation.id, sub)) return std::move(*linked);
  const auto* verified = claims.if_contains("email_verified");
  auto email = string_claim(claims, "email");
  if (verified == nullptr || !verified->is_bool() || !verified->get_bool() || !email) {
    return fail(std::string_view("sso_email_unverified"));
  }
  auto valid = parse_email_address(*email);
  if (!valid) return fail(std::string_view("sso_email_unverified"));
  auto found = ctx.stores->user_store->find_user_by_email(organisation.id, valid->lower);
  if (!found) return fail(std::string_view("sso_failed"));
  if (!*found) return fail(std::string_view("user_not_found"));
  auto linked = link_user(ctx, organisation.id, (*found)->id, sub, string_claim(claims, "name"));
  if (!linked) {
    return fail(refusal_of(linked.error()) == Refusal::kUserNotFound ? std::string_view("user_not_found")
                                                                     : std::string_view("sso_failed"));
  }
  return std::move(*linked);
}

CallbackOutcome sign_in_callback(const IdentityContext& ctx, const LoginFlow& flow, const std::string& flow_token,
                                 const CallbackQuery& query) {
  auto organisation = ctx.stores->organisation_store->get_organisation(flow.organisation_id);
  if (!organisation || !*organisation) return LoginFailure::for_organisation(std::nullopt, "sso_failed");
  const std::string slug = (*organisation)->slug;
  auto failure = [&](std::string_view code) -> CallbackOutcome { return LoginFailure::for_organisation(slug, code); };
  if (!constant_time_eq(query.state.value_or(""), flow.auth_request->state)) return failure("sso_state_invalid");
  if (query.error) return failure("sso_denied");
  if (!query.code) return failure("sso_failed");
  auto redeemed = redeem(ctx, *flow.auth_request, *query.code);
  if (!redeemed) return failure("sso_failed");
  const auto& [tokens, claims] = *redeemed;
  if (ctx.settings.organisation_claim) {
    auto claimed = string_claim(claims, *ctx.settings.organisation_claim);
    if (!claimed || !(*organisation)->issuer_org_id || *claimed != *(*organisation)->issuer_org_id) {
      return failure("user_not_found");
    }
  } else if (!ctx.settings.single_organisation || *ctx.settings.single_organisation != slug) {
    return failure("user_not_found");
  }
  auto sub = string_claim(claims, "sub");
  if (!sub) return failure("sso_failed");
  auto user = resolve_user(ctx, **organisation, *sub, claims);
  if (!user) return failure(user.error());
  if (user->status == store::UserStatus::kDeactivated) return failure("user_deactivated");
  auto recorded = record_sign_in(ctx, *user, "oidc");
  if (!recorded) {
    return failure(refusal_of(recorded.error()) == Refusal::kUnauthenticated ? "user_deactivated" : "sso_failed");
  }
  const Instant authenticated_at = integer_seconds_claim(claims, "auth_time").value_or(Instant::from_unix_seconds(0));
  auto issued = issue_session(ctx, *recorded, **organisation, "oidc", IssuerTokens{tokens.refresh_token, tokens.id_token},
                              claims, authenticated_at);
  if (!issued) return failure("sso_failed");
  (void)discard_login_flow(ctx, flow_token);
  return CallbackSignedIn{flow.return_to, std::move(*issued)};
}

}  // namespace

std::optional<store::UserRecord> find_issuer_user(const IdentityContext& ctx, const std::string& organisation_id,
                                                  const std::string& subject) {
  auto refs = ctx.stores->user_store->find_users_by_identity(store::UserIdentity{ctx.settings.issuer, subject});
  if (!refs) return std::nullopt;
  for (const auto& ref : *refs) {
    if (ref.organisation_id != organisation_id) continue;
    auto user = ctx.stores->user_store->get_user(ref.organisation_id, ref.user_id);
    if (!user || !*user) return std::nullopt;
    return std::move(**user);
  }
  return std::nullopt;
}

std::variant<IssuerLoginStarted, LoginFailure> start_issuer_login(const IdentityContext& ctx, std::string_view slug_text,
                                                                  const std::optional<std::string>& return_to) {
  const std::string slug = unicode_lower(slug_text);
  auto path = safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) return LoginFailure::for_organisation(slug, "invalid_return_to");
  auto organisation = ctx.stores->organisation_store->get_organisation_by_slug(normalise_identifier(slug));
  if (!organisation) return LoginFailure::for_organisation(slug, "sso_failed");
  if (!*organisation) return LoginFailure::for_organisation(std::nullopt, "organisation_not_found");
  if (ctx.settings.mode != AuthMode::kExternal) return LoginFailure::for_organisation(slug, "sso_failed");
  auto auth_request = new_auth_request(ctx.settings.scopes);
  auto url = ctx.oidc->authorize_url(auth_request);
  if (!url) return LoginFailure::for_organisation(slug, "sso_failed");
  auto flow = new_login_flow((*organisation)->id, *path, ctx.now().unix_seconds());
  flow.auth_request = std::move(auth_request);
  const std::string token = random_url_token();
  if (!save_login_flow(ctx, token, flow)) return LoginFailure::for_organisation(slug, "sso_failed");
  return IssuerLoginStarted{*url, token};
}

CallbackOutcome complete_issuer_callback(const IdentityContext& ctx, const std::optional<std::string>& flow_token,
                                         const CallbackQuery& query) {
  auto flow = load_login_flow(ctx, flow_token);
  if (!flow || !*flow || !(*flow)->auth_request) return LoginFailure::for_organisation(std::nullopt, "sso_state_invalid");
  if ((*flow)->step_up_session) return step_up_callback(ctx, **flow, *flow_token, query);
  return sign_in_callback(ctx, **flow, *flow_token, query);
}

}  // namespace ruk::identity
