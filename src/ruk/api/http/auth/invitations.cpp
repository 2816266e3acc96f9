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

std::vector<RouteGroup> invitation_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/invite/accept", "acceptInvite")
          .open()
          .summary("Accepts an invitation (`invite`) or verifies the owner's address after sign-up (`verify`).")
          .json_body("InviteAccept")
          .brings({"AcceptKind"})
          .responses({standard_503(),
                      json_answer(200, "The address is verified and the user active. Sets the flow cookie for choosing "
                                       "a credential (15 minutes)",
                                  "InviteAcceptance"),
                      error_answer(401, "`link_invalid`"),
                      error_answer(422, "`invalid_body` or `unsupported` (an external issuer manages organisations)"),
                      error_answer(429, "`rate_limited`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, accept_invite)),
      auth_route("POST", "/v1/auth/invite/password", "setInvitePassword")
          .open()
          .summary("Sets the first password after accepting an invitation, then signs in with it.")
          .json_body("NewPassword")
          .responses({standard_503(),
                      json_answer(200, "The password is set and the person signed in (or the second factor comes next)",
                                  "LoginProgress"),
                      error_answer(403, "`method_disabled`"), error_answer(409, "`login_expired`"),
                      error_answer(422, "`validation_failed` with reason `password_too_short`, `password_too_long` or "
                                        "`password_policy` (the issuer's complexity rules), or `invalid_body`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, set_invite_password)),
      auth_route("POST", "/v1/auth/invite/passkey/options", "startInvitePasskey")
          .open()
          .summary("Starts registering a passkey after accepting an invitation.")
          .responses({standard_503(),
                      json_answer(200, "The WebAuthn registration options", "PasskeyRegistrationOptions"),
                      error_answer(409, "`login_expired`"), error_answer(422, "`unsupported`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_invite_passkey)),
      auth_route("POST", "/v1/auth/invite/passkey/verify", "finishInvitePasskey")
          .open()
          .summary("Finishes the passkey registration started with `startInvitePasskey`.")
          .json_body("PasskeyRegistration")
          .responses({standard_503(), bare_answer(204, "The passkey is registered; sign in with it"),
                      error_answer(409, "`login_expired`"), error_answer(422, "`validation_failed` or `invalid_body`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, finish_invite_passkey)),
  };
}

}  // namespace ruk::api::auth
