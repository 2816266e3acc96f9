// Accepting an invitation or the owner's address check, then choosing a first credential:
// POST /v1/auth/invite/accept, /invite/password, /invite/passkey/options, /invite/passkey/verify.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/validation.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/invitations.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> accept_invite(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<InviteAccept>(*ctx, request));
  const InviteAccept& body = call.body;
  auto accepted =
      identity::accept_invite(*ctx, call.client, {body.organisation_slug, body.user_id, body.code, body.verify()});
  if (!accepted) return sign_in_refusal(request, accepted.error());
  boost::json::object o;
  o["organisation_name"] = accepted->organisation.name;
  o["organisation_slug"] = accepted->organisation.slug;
  o["email"] = accepted->user.email;
  o["display_name"] = accepted->user.display_name;
  o["methods"] = boost::json::object{
      {"password", accepted->password}, {"magic_link", accepted->magic_link}, {"passkey", accepted->passkey}};
  Response response = no_store_json(200, json::write(o));
  response.headers.add("set-cookie", set_login_cookie(ctx->settings.secure_cookies, accepted->flow_token));
  return response;
}

Result<Response, ApiError> set_invite_password(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<NewPassword>(*ctx, request));
  auto outcome = identity::set_invite_password(*ctx, call.flow_token, call.body.password);
  if (!outcome) return sign_in_refusal(request, outcome.error());
  return login_outcome_answer(*ctx, request.headers, *outcome);
}

Result<Response, ApiError> start_invite_passkey(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in(*ctx, request));
  auto started = identity::start_invite_passkey(*ctx, call.flow_token);
  if (!started) return sign_in_refusal(request, started.error());
  boost::json::object o;
  o["passkey_id"] = started->passkey_id;
  o["public_key"] = std::move(started->public_key);
  return no_store_json(200, json::write(o));
}

Result<Response, ApiError> finish_invite_passkey(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasskeyRegistration>(*ctx, request));
  auto accepted = identity::load_accepted_invite_flow(*ctx, call.flow_token);
  if (!accepted) return sign_in_refusal(request, accepted.error());
  // The name is checked once the flow is known to be alive.
  auto name = validate_text_field("name", call.body.name, 60);
  if (!name) return sign_in_error(request, name.error());
  auto finished =
      identity::finish_invite_passkey(*ctx, *accepted, call.body.passkey_id, call.body.credential, *name);
  if (!finished) return sign_in_refusal(request, finished.error());
  Response response = Response::empty(204);
  response.headers.add("cache-control", "no-store");
  return response;
}

}  // namespace

std::vector<Route> invitation_routes(Ctx ctx) {
  return {
      auth_route(ctx, "POST", "/v1/auth/invite/accept", "acceptInvite",
                 "Accepts an invitation (`invite`) or verifies the owner's address after sign-up (`verify`).",
                 {401, 422, 429, 503}, accept_invite),
      auth_route(ctx, "POST", "/v1/auth/invite/password", "setInvitePassword",
                 "Sets the first password after accepting an invitation, then signs in with it.",
                 {403, 409, 422, 503}, set_invite_password),
      auth_route(ctx, "POST", "/v1/auth/invite/passkey/options", "startInvitePasskey",
                 "Starts registering a passkey after accepting an invitation.", {409, 422, 503},
                 start_invite_passkey),
      auth_route(ctx, "POST", "/v1/auth/invite/passkey/verify", "finishInvitePasskey",
                 "Finishes the passkey registration started with `startInvitePasskey`.", {409, 422, 503},
                 finish_invite_passkey),
  };
}

}  // namespace ruk::api::auth
