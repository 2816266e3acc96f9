// Accepting an invitation or the owner's address check, then choosing a first credential:
// POST /v1/auth/invite/accept, /invite/password, /invite/passkey/options, /invite/passkey/verify.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/validation.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/email_links.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

constexpr int kActivationTries = 5;

struct AcceptedFlow {
  identity::LoginFlow flow;
  store::OrganisationRecord organisation;
  store::UserRecord user;
};

Result<AcceptedFlow, ApiError> load_accepted_invite_flow(const IdentityContext& ctx,
                                                         const std::optional<std::string>& token) {
  auto flow = RUK_TRY(identity::load_login_flow(ctx, token));
  if (!flow || flow->stage != identity::LoginStage::kAccepted) return fail(identity::login_expired_error());
  auto organisation = RUK_TRY(identity::require_organisation(ctx, flow->organisation_id));
  auto user = RUK_TRY(identity::require_user(ctx, organisation.id, flow->user_id.value_or("")));
  return AcceptedFlow{std::move(*flow), std::move(organisation), std::move(user)};
}

Result<store::UserRecord, ApiError> activate(const IdentityContext& ctx, const store::OrganisationRecord& organisation,
                                             const std::string& user_id) {
  auto& users = *ctx.stores->user_store;
  for (int attempt = 0; attempt < kActivationTries; ++attempt) {
    auto read = users.get_user(organisation.id, user_id);
    if (!read) return fail(identity::api_error_from_store_error(read.error()));
    if (!*read || (*read)->status != store::UserStatus::kInvited) return fail(identity::link_invalid_error());
    store::UserRecord after = **read;
    after.status = store::UserStatus::kActive;
    after.invite_sent_at.reset();
    after.updated_at = ctx.now();
    const store::OutboxEvent events[] = {identity::user_updated_event(
        organisation.id, after.id, {"status"}, store::to_text(after.role), store::to_text(after.status), after.updated_at)};
    auto written = users.update_user(**read, after, events);
    if (written) return after;
    if (!(written.error().is_conflict(store::StoreConflict::kUserChanged))) {
      return fail(identity::user_change_store_error(written.error()));
    }
  }
  return fail(identity::user_changed_error());
}

Result<Response, ApiError> accept_invite(const IdentityContext& ctx, const std::string& client, const InviteAccept& body) {
  if (!ctx.provider->capabilities().user_management) {
    return fail(identity::identity_error_to_api_error(identity::IdentityError::unsupported("user management")));
  }
  auto organisation =
      RUK_TRY(identity::find_link_organisation(ctx, client, body.organisation_slug, "invite", body.user_id));
  auto user = ctx.stores->user_store->get_user(organisation.id, body.user_id);
  if (!user) return fail(identity::api_error_from_store_error(user.error()));
  if (!*user || (*user)->status != store::UserStatus::kInvited) return fail(identity::link_invalid_error());
  auto subject = RUK_TRY(identity::linked_identity_subject(**user));
  auto accepted = ctx.provider->accept_invite_code(
      subject, body.verify ? identity::AcceptKind::kVerify : identity::AcceptKind::kInvite, body.code);
  if (!accepted) {
    if (accepted.error().kind == identity::IdentityError::Kind::kUnavailable) {
      return fail(identity::identity_error_to_api_error(accepted.error()));
    }
    return fail(identity::link_invalid_error());
  }
  auto active = RUK_TRY(activate(ctx, organisation, body.user_id));
  auto flow = identity::new_login_flow(organisation.id, "/", ctx.now().unix_seconds());
  flow.stage = identity::LoginStage::kAccepted;
  flow.user_id = active.id;
  const std::string token = identity::random_url_token();
  RUK_CHECK(identity::save_login_flow(ctx, token, flow));
  const auto methods = identity::effective_login_methods(organisation);
  const auto caps = ctx.provider->capabilities();
  boost::json::object o;
  o["organisation_name"] = organisation.name;
  o["organisation_slug"] = organisation.slug;
  o["email"] = active.email;
  o["display_name"] = active.display_name;
  o["methods"] = boost::json::object{{"password", methods.password},
                                     {"magic_link", methods.magic_link && caps.magic_link},
                                     {"passkey", methods.passkey && caps.passkeys}};
  Response response = no_store_json(200, json::write(o));
  response.headers.add("set-cookie", identity::set_login_cookie(ctx.settings.secure_cookies, token));
  return response;
}

Result<identity::LoginOutcome, ApiError> set_invite_password(const IdentityContext& ctx, const Request& request,
                                                             const NewPassword& body) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  if (auto problem = identity::check_password_length("password", body.password)) return fail(std::move(*problem));
  auto loaded = RUK_TRY(load_accepted_invite_flow(ctx, token));
  RUK_CHECK(identity::require_sign_in_method_enabled(loaded.organisation));
  auto subject = RUK_TRY(identity::linked_identity_subject(loaded.user));
  if (auto set = ctx.provider->set_password(subject, body.password); !set) {
    return fail(identity::password_error_to_api_error("password", set.error()));
  }
  auto session = ctx.provider->start_login(subject);
  if (!session) return fail(identity::identity_error_to_api_error(session.error()));
  auto checked = ctx.provider->finish_login(*session, identity::check::Password{body.password});
  if (!checked) return fail(identity::identity_error_to_api_error(checked.error()));
  loaded.flow.session = checked->session;
  return identity::complete_login(ctx, loaded.organisation, loaded.user, std::move(loaded.flow), token);
}

Result<Response, ApiError> start_invite_passkey(const IdentityContext& ctx, const Request& request) {
  auto loaded =
      RUK_TRY(load_accepted_invite_flow(ctx, identity::login_flow_token(request.headers, ctx.settings.secure_cookies)));
  auto subject = RUK_TRY(identity::linked_identity_subject(loaded.user));
  auto started =
      ctx.provider->start_passkey_registration(subject, identity::passkey_rp_id(ctx.settings.public_address));
  if (!started) return fail(identity::identity_error_to_api_error(started.error()));
  auto options = json::parse(started->public_key_json);
  if (!options) return fail(internal_error("the provider's passkey creation options are not JSON"));
  boost::json::object o;
  o["passkey_id"] = started->passkey_id;
  o["public_key"] = std::move(*options);
  return no_store_json(200, json::write(o));
}

Result<Response, ApiError> finish_invite_passkey(const IdentityContext& ctx, const Request& request,
                                                 const PasskeyRegistration& body) {
  auto loaded =
      RUK_TRY(load_accepted_invite_flow(ctx, identity::login_flow_token(request.headers, ctx.settings.secure_cookies)));
  auto name = RUK_TRY(validate_text_field("name", body.name, 60));
  auto subject = RUK_TRY(identity::linked_identity_subject(loaded.user));
  auto finished = ctx.provider->finish_passkey_registration(subject, body.passkey_id, body.credential_json, name);
  if (!finished) return fail(identity::identity_error_to_api_error(finished.error()));
  Response response = Response::empty(204);
  response.headers.add("cache-control", "no-store");
  return response;
}

}  // namespace

std::vector<Route> invitation_routes(Ctx ctx) {
  return {
      Route{auth_meta("POST", "/v1/auth/invite/accept", "acceptInvite",
                      "Accepts an invitation (`invite`) or verifies the owner's address after sign-up (`verify`).",
                      {401, 422, 429, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<InviteAccept>(request));
              auto answer = accept_invite(*ctx, client, body);
              if (!answer) return sign_in_error(answer.error(), {401, 422, 429, 503});
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/invite/password", "setInvitePassword",
                      "Sets the first password after accepting an invitation, then signs in with it.",
                      {403, 409, 422, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto body = RUK_TRY(json_body<NewPassword>(request));
              auto outcome = set_invite_password(*ctx, request, body);
              if (!outcome) return sign_in_error(outcome.error(), {403, 409, 422, 503});
              return login_outcome_answer(*ctx, request.headers, *outcome);
            }},
      Route{auth_meta("POST", "/v1/auth/invite/passkey/options", "startInvitePasskey",
                      "Starts registering a passkey after accepting an invitation.", {409, 422, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto answer = start_invite_passkey(*ctx, request);
              if (!answer) return sign_in_error(answer.error(), {409, 422, 503});
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/invite/passkey/verify", "finishInvitePasskey",
                      "Finishes the passkey registration started with `startInvitePasskey`.", {409, 422, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto body = RUK_TRY(json_body<PasskeyRegistration>(request));
              auto answer = finish_invite_passkey(*ctx, request, body);
              if (!answer) return sign_in_error(answer.error(), {409, 422, 503});
              return answer;
            }},
  };
}

}  // namespace ruk::api::auth
