#include "ruk/api/http/request_principal.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::api {

namespace {

std::optional<std::string> claim_text(const boost::json::object& claims, std::string_view name) {
  const auto* v = claims.if_contains(name);
  if (v == nullptr || !v->is_string() || v->get_string().empty()) return std::nullopt;
  return std::string(v->get_string());
}

ApiError no_ruk_user() {
  return new_api_error(403, "insufficient_scope",
                       "issuer access tokens without an Ruk user can't use this endpoint; use an API key");
}

Result<Principal, ApiError> signed_token_principal(const std::string& token, const AppState& state) {
  auto* verifier = state.core.issuer_tokens.get();
  if (verifier == nullptr || !verifier->has_api_audience()) return fail(unauthenticated_error());
  auto claims = verifier->validate_issuer_token(token);
  if (!claims) return fail(unauthenticated_error());
  auto subject = claim_text(*claims, "sub");
  if (!subject) return fail(unauthenticated_error());

  const ServerConfig& config = state.config();
  std::optional<std::string> organisation_id;
  if (config.oidc_organisation_claim) {
    if (auto issuer_org = claim_text(*claims, *config.oidc_organisation_claim)) {
      auto found = read_with_store_retry(
          [&] { return state.core.stores.organisation_store->find_organisation_by_issuer(*issuer_org); });
      if (!found) return fail(api_error_from_store_error(found.error()));
      if (*found) organisation_id = (*found)->id;
    }
  }
  store::UserIdentity identity{config.oidc_issuer, *subject};
  auto users = read_with_store_retry([&] { return state.core.stores.user_store->find_users_by_identity(identity); });
  if (!users) return fail(api_error_from_store_error(users.error()));
  const store::UserRef* chosen = nullptr;
  for (const auto& ref : *users) {
    if (!organisation_id || ref.organisation_id == *organisation_id) {
      chosen = &ref;
      break;
    }
  }
  if (chosen == nullptr) return fail(no_ruk_user());
  return principal_for_user(std::nullopt, state, chosen->organisation_id, chosen->user_id);
}

Result<Principal, ApiError> session_principal(const Request& request, const AppState& state) {
  auto token = session_token_from_request(request.headers, state.config().secure_cookies);
  if (!token || !state.core.sessions) return fail(unauthenticated_error());
  auto principal = state.core.sessions->session_from_token(state, *token);
  if (!principal) return principal;
  // Routes that name the organisation in their path compare it themselves.
  if (auto tmpl = request.route_template(); tmpl && tmpl->find("{organisation_id}") != std::string_view::npos) {
    return principal;
  }
  if (auto header = organisation_header_value(request.headers)) {
    const bool platform_admin = principal->user.platform_admin && !principal->is_service_identity();
    if (*header != principal->organisation_id() && !platform_admin) return fail(unauthenticated_error());
  }
  return principal;
}

}  // namespace

ApiError unauthenticated_error() { return new_api_error(401, "unauthenticated", "a valid session is required"); }

std::optional<std::string> bearer_token_from_headers(const Headers& headers) {
  auto value = headers.get("authorization");
  if (!value || !is_visible_ascii(*value) || value->size() < 7 || !value->starts_with("Bearer ")) return std::nullopt;
  auto token = trim_http_whitespace(value->substr(7));
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> session_token_from_request(const Headers& headers, bool secure_cookies) {
  if (auto bearer = bearer_token_from_headers(headers)) {
    if (bearer->find('.') != std::string::npos || bearer->starts_with(kAppTokenPrefix)) return std::nullopt;
    return bearer;
  }
  if (auto cookie = session_cookie_token(headers, secure_cookies)) return std::move(cookie->token);
  return std::nullopt;
}

Result<Principal, ApiError> principal_from_request(const Request& request, const AppState& state) {
  auto bearer = bearer_token_from_headers(request.headers);
  if (bearer && bearer->starts_with(kApiKeyPrefix)) {
    if (!request.ext.key_principal) return fail(unauthenticated_error());
    return *request.ext.key_principal;
  }
  if (bearer && bearer->starts_with(kAppTokenPrefix)) {
    if (!request.ext.app_principal) return fail(unauthenticated_error());
    return request.ext.app_principal->principal;
  }
  if (bearer && bearer->find('.') != std::string::npos) return signed_token_principal(*bearer, state);
  return session_principal(request, state);
}

Result<Principal, ApiError> principal_for_user(std::optional<store::SessionRecord> session, const AppState& state,
                                               const std::string& organisation_id, const std::string& user_id) {
  auto user = read_with_store_retry([&] { return state.core.stores.user_store->get_user(organisation_id, user_id); });
  if (!user) return fail(api_error_from_store_error(user.error()));
  if (!*user || (*user)->status == store::UserStatus::kDeactivated) return fail(unauthenticated_error());
  auto organisation =
      read_with_store_retry([&] { return state.core.stores.organisation_store->get_organisation(organisation_id); });
  if (!organisation) return fail(api_error_from_store_error(organisation.error()));
  if (!*organisation) return fail(unauthenticated_error());
  return Principal{std::move(**user), std::move(**organisation), std::move(session), std::nullopt};
}

Result<Principal, ApiError> principal_for_actor(const AppState& state, const std::string& organisation_id,
                                                ActorKind kind, const std::string& actor_id) {
  if (kind == ActorKind::kUser) return principal_for_user(std::nullopt, state, organisation_id, actor_id);
  auto identity = read_with_store_retry(
      [&] { return state.core.stores.service_identity_store->get_service_identity(organisation_id, actor_id); });
  if (!identity) return fail(api_error_from_store_error(identity.error()));
  if (!*identity) return fail(unauthenticated_error());
  if ((*identity)->status != store::ServiceIdentityStatus::kActive) {
    return fail(new_api_error(403, "service_identity_disabled", "this service identity is disabled or deleted"));
  }
  auto organisation =
      read_with_store_retry([&] { return state.core.stores.organisation_store->get_organisation(organisation_id); });
  if (!organisation) return fail(api_error_from_store_error(organisation.error()));
  if (!*organisation) return fail(unauthenticated_error());

  const store::ServiceIdentityRecord& si = **identity;
  std::string display_name = si.name;
  if (si.workspace_id && !si.share_link_id) {
    auto space = read_with_store_retry(
        [&] { return state.core.stores.workspace_store->get_workspace(si.organisation_id, *si.workspace_id); });
    if (!space) return fail(api_error_from_store_error(space.error()));
    if (*space) display_name = first_code_points("Flows \u00B7 " + (*space)->name, 80);
  }
  store::UserRecord user;
  user.id = si.id;
  user.organisation_id = si.organisation_id;
  user.display_name = std::move(display_name);
  user.role = store::Role::kMember;
  user.status = store::UserStatus::kActive;
  user.platform_admin = false;
  user.created_at = si.created_at;
  user.updated_at = si.updated_at;
  ServiceIdentityDetails details{{}, std::nullopt, si.share_link_id};
  return Principal{std::move(user), std::move(**organisation), std::nullopt, std::move(details)};
}

Principal principal_with_actor_detail(Principal principal, std::optional<std::string> api_key_id) {
  if (principal.service_identity) principal.service_identity->api_key_id = std::move(api_key_id);
  return principal;
}

}  // namespace ruk::api
