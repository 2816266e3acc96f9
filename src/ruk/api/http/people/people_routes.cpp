#include "ruk/api/http/people/people_routes.hpp"

#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::people {

namespace {

using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

RouteDeclaration account_route(std::string method, std::string path, std::string operation_id) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag("auth");
  return declaration;
}

openapi::ResponseEntry enrolment_step_up() {
  return error_answer(403, "`step_up_required` (`details.methods`): a person who can already confirm it's them does "
                           "so first; `session_required`, `insufficient_scope`");
}

}  // namespace

std::vector<RouteGroup> own_account_routes(std::shared_ptr<const PeopleSettings> settings) {
  auto bound = [&settings](PeopleHandler handler) { return people_handler(settings, handler); };
  const auto origin_or_scope = error_answer(403, "`invalid_origin`, `insufficient_scope`");
  const auto kept_changing = error_answer(409, "`user_changed`: the user kept changing at the same time");
  return {
      RouteGroup({
          account_route("GET", "/v1/me", "getMe")
              .summary("The signed-in user and their organisation.")
              .responses({standard_503(),
                          json_answer(200, "The signed-in user, their organisation and what the identity provider "
                                           "supports",
                                      "Me"),
                          standard_401(), error_answer(403, "`insufficient_scope`: a service identity's bearer token"),
                          standard_500()})
              .handled_by(bound(get_me)),
          account_route("PATCH", "/v1/me", "updateMe")
              .summary("Changes the signed-in person's language or name.")
              .json_body("UpdateMe")
              .brings({"Locale"})
              .responses({standard_503(), json_answer(200, "The signed-in user with the change", "Me"),
                          standard_401(), origin_or_scope,
                          error_answer(409, "`user_changed`: the user kept changing at the same time; "
                                            "`managed_by_scim`: SCIM manages the name"),
                          error_answer(422, "`invalid_locale`, `validation_failed`, `invalid_body`, or "
                                            "`unsupported`: the identity provider owns the name"),
                          standard_500()})
              .handled_by(bound(update_me)),
      }),
      RouteGroup({
          account_route("PUT", "/v1/me/avatar", "setMyAvatar")
              .summary("Sets the signed-in person's picture, replacing the previous one. The body is the raw image:\n"
                       "PNG, JPEG or WebP, at most 512 KiB and 4096 pixels on a side. The type is read from the\n"
                       "content, not from `Content-Type` or a file name. The image is decoded and encoded again, which\n"
                       "drops its metadata and turns it the way its EXIF orientation says. Its address is public and\n"
                       "changes with the image.")
              .body("image/*", openapi::binary_schema(), "The raw image")
              .responses({standard_503(), json_answer(200, "The signed-in user with their new `avatar_url`", "Me"),
                          standard_401(), origin_or_scope,
                          error_answer(400, "`upload_incomplete`: the connection broke while the body was sent"),
                          kept_changing,
                          error_answer(413, "`image_too_large`: the body is over 512 KiB (`details.max_bytes`)"),
                          error_answer(422, "`unsupported_image`: not a PNG, JPEG or WebP image, or a damaged one; "
                                            "`image_dimensions_too_large`: more than 4096 pixels on a side "
                                            "(`details.max_side_px`); `validation_failed`: this installation can't "
                                            "serve uploaded images"),
                          error_answer(503, "`storage_unavailable`"), standard_500()})
              .handled_by(bound(set_my_avatar)),
          account_route("DELETE", "/v1/me/avatar", "removeMyAvatar")
              .summary("Removes the signed-in person's picture. The stored image is deleted later, so emails already\n"
                       "sent keep showing it for a while.")
              .responses({standard_503(),
                          json_answer(200, "The signed-in user without an uploaded picture; also when they had none",
                                      "Me"),
                          standard_401(), origin_or_scope, kept_changing, standard_500()})
              .handled_by(bound(remove_my_avatar)),
      }),
      account_route("GET", "/v1/me/mfa", "getMyMfa")
          .summary("The signed-in person's TOTP and passkeys.")
          .responses({standard_503(), json_answer(200, "The person's second factors", "MfaStatus"), standard_401(),
                      error_answer(403, "`insufficient_scope`"),
                      error_answer(422, "`unsupported`: the identity provider manages MFA itself"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(bound(get_my_mfa)),
      RouteGroup({
          account_route("POST", "/v1/me/mfa/totp", "startTotpRegistration")
              .summary("Starts enrolling an authenticator app (TOTP).")
              .responses({standard_503(),
                          json_answer(200, "The secret to enrol; confirm it with `verifyTotpRegistration`", "TotpSetup"),
                          standard_401(), enrolment_step_up(), error_answer(422, "`unsupported`"),
                          error_answer(503, "`identity_unavailable`"), standard_500()})
              .handled_by(bound(start_totp_registration)),
          account_route("DELETE", "/v1/me/mfa/totp", "removeTotp")
              .summary("Removes the authenticator app.")
              .responses(openapi::second_factor_removal_responses())
              .handled_by(bound(remove_totp)),
      }),
      account_route("POST", "/v1/me/mfa/totp/verify", "verifyTotpRegistration")
          .summary("Confirms TOTP enrolment with a current code.")
          .json_body("CodeInput")
          .responses(openapi::second_factor_enrolment_responses())
          .handled_by(bound(verify_totp_registration)),
      account_route("POST", "/v1/me/mfa/passkeys/options", "startPasskeyRegistration")
          .summary("Starts registering a passkey.")
          .responses({standard_503(),
                      json_answer(200, "The WebAuthn registration options for the app's host, asking for a "
                                       "discoverable credential",
                                  "PasskeyRegistrationOptions"),
                      standard_401(), enrolment_step_up(), error_answer(422, "`unsupported`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(bound(start_passkey_registration)),
      account_route("POST", "/v1/me/mfa/passkeys", "finishPasskeyRegistration")
          .summary("Finishes registering a passkey.")
          .json_body("PasskeyRegistration")
          .responses(openapi::second_factor_enrolment_responses())
          .handled_by(bound(finish_passkey_registration)),
      account_route("DELETE", "/v1/me/mfa/passkeys/{passkey_id}", "removePasskey")
          .summary("Removes a passkey.")
          .responses(openapi::second_factor_removal_responses())
          .handled_by(bound(remove_passkey)),
      account_route("POST", "/v1/me/password-reset", "requestOwnPasswordReset")
          .summary("Emails the signed-in person a link to choose a new password.")
          .responses({standard_503(), bare_answer(202, "A reset link is on its way to the signed-in person"),
                      standard_401(),
                      error_answer(403, "`step_up_required` (`details.methods`): confirm it's you first "
                                        "(`/v1/auth/step-up/*`); `insufficient_scope`; `method_disabled` (password "
                                        "sign-in is off or SSO is enforced)"),
                      error_answer(422, "`unsupported`"), error_answer(503, "`email_unavailable` or `identity_unavailable`"),
                      standard_500()})
          .handled_by(bound(request_own_password_reset)),
  };
}

std::vector<RouteGroup> organisation_user_routes(std::shared_ptr<const PeopleSettings> settings) {
  auto bound = [&settings](PeopleHandler handler) { return people_handler(settings, handler); };
  const std::string users = "/v1/organisations/{organisation_id}/users";
  const std::string person = users + "/{user_id}";
  auto route = [](std::string method, std::string path, std::string operation_id) {
    auto declaration = declare(std::move(method), std::move(path));
    declaration.id(std::move(operation_id)).tag("users");
    return declaration;
  };
  const auto no_such_user = error_answer(404, "No such user");
  const auto forbidden = error_answer(403, "`forbidden`");
  const auto identity_unavailable = error_answer(503, "`identity_unavailable`");
  const auto email_or_identity_unavailable = error_answer(503, "`email_unavailable` or `identity_unavailable`");
  return {
      RouteGroup({
          route("GET", users, "listUsers")
              .summary("Users of an organisation, sorted by email. Any member of the organisation may read.")
              .query("q", openapi::string_schema(), "Case-insensitive prefix of the email or display name.")
              .query("cursor", openapi::string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
              .query("limit", openapi::count_schema(), "1-100, default 25.")
              .responses({standard_503(), json_answer(200, "A page of users", "UserList"), standard_401(),
                          error_answer(403, "`insufficient_scope`"),
                          error_answer(404, "No such organisation (or not yours)"),
                          error_answer(422, "`validation_failed` (limit or cursor)"), standard_500()})
              .handled_by(bound(list_users)),
          route("POST", users, "createUser")
              .summary("Invites a person by email (email, name, role). They accept from the email and choose how\n"
                       "to sign in; nobody ever sees a password. Admins and owners; only owners can add owners.")
              .json_body("CreateUser")
              .brings({"Role"})
              .responses({standard_503(),
                          json_answer(201, "The user is `invited` and the invitation email is queued", "User"),
                          standard_401(),
                          error_answer(403, "`forbidden`: the caller is not an admin, or adds an owner without being "
                                            "one; `step_up_required` (`details.methods`): adding an admin or an owner"),
                          error_answer(404, "No such organisation"),
                          error_answer(409, "`email_taken`: someone of the organisation has this address"),
                          error_answer(422, "`validation_failed` or `invalid_body`"),
                          error_answer(503, "`email_unavailable`: email isn't configured, so nobody can be invited; "
                                            "or `identity_unavailable`"),
                          standard_500()})
              .handled_by(bound(create_user)),
      }),
      RouteGroup({
          route("GET", person, "getUser")
              .summary("One user of an organisation.")
              .responses({standard_503(), json_answer(200, "The user", "User"), standard_401(),
                          error_answer(403, "`insufficient_scope`"), no_such_user, standard_500()})
              .handled_by(bound(get_user)),
          route("PATCH", person, "updateUser")
              .summary("Changes display name, role or status (`deactivated`, or `active` to reactivate). Admins and\n"
                       "owners; owners can only be changed by owners, and the last active owner cannot be demoted\n"
                       "or deactivated (`last_owner`). Deactivation ends the user's sessions.")
              .json_body("UpdateUser")
              .brings({"Role", "UserStatus"})
              .responses({standard_503(), json_answer(200, "The updated user", "User"), standard_401(),
                          error_answer(403, "`forbidden`: the caller is not an admin, or changes an owner without "
                                            "being one; `step_up_required` (`details.methods`): granting the admin or "
                                            "owner role, or deactivating"),
                          no_such_user,
                          error_answer(409, "`last_owner`: the organisation must keep an active owner; "
                                            "`user_changed`: someone changed the user at the same time; "
                                            "`managed_by_scim`: SCIM manages this person's name and status, or groups "
                                            "grant a higher role; `erasure_pending`: SCIM deleted this person"),
                          error_answer(422, "`validation_failed` or `invalid_body`"),
                          error_answer(503, "`identity_unavailable` (deactivation and reactivation also apply at the "
                                            "identity provider)"),
                          standard_500()})
              .handled_by(bound(update_user)),
          route("DELETE", person, "deactivateUser")
              .summary("Soft-deletes a user (`status: deactivated`), here and at the identity provider.")
              .responses({standard_503(), bare_answer(204, "Deactivated; their sessions ended"), standard_401(),
                          error_answer(403, "`forbidden`, `step_up_required` (`details.methods`)"), no_such_user,
                          error_answer(409, "`last_owner`, or `user_changed`: someone changed the user at the same "
                                            "time; `managed_by_scim`; `erasure_pending`"),
                          identity_unavailable, standard_500()})
              .handled_by(bound(deactivate_user)),
      }),
      RouteGroup({
          route("POST", person + "/invite", "resendInvite")
              .summary("Sends the invitation again with a new link. Admins and owners.")
              .responses({standard_503(),
                          bare_answer(202, "A new invitation email is queued; the previous link stops working"),
                          standard_401(), forbidden, no_such_user,
                          error_answer(409, "`not_invited`: the user already accepted; or `user_changed`"),
                          // Without the provider's members capability nobody can be invited again.
                          error_answer(422, "`unsupported`: the identity provider can't add people"),
                          email_or_identity_unavailable, standard_500()})
              .handled_by(bound(resend_invite)),
          route("DELETE", person + "/invite", "revokeInvite")
              .summary("Revokes a pending invitation. Admins and owners.")
              .responses({standard_503(), bare_answer(204, "The invitation and the invited user are deleted"),
                          standard_401(), forbidden, no_such_user,
                          error_answer(409, "`not_invited`; `managed_by_scim`: SCIM provisions this person"),
                          identity_unavailable, standard_500()})
              .handled_by(bound(revoke_invite)),
      }),
      route("POST", person + "/password-reset", "sendPasswordReset")
          .summary("Emails the user a link to choose a new password. Admins and owners; only owners can reset\n"
                   "an owner.")
          .responses({standard_503(), bare_answer(202, "A reset email is queued; no secret is returned"),
                      standard_401(),
                      error_answer(403, "`forbidden`: not an admin, or an owner's password without being an owner; "
                                        "`method_disabled`: password sign-in is off or SSO is enforced"),
                      no_such_user, error_answer(409, "`user_deactivated`"),
                      error_answer(422, "`unsupported`: the external identity provider manages passwords"),
                      email_or_identity_unavailable, standard_500()})
          .handled_by(bound(send_password_reset)),
      route("POST", person + "/mfa-reset", "resetUserSecondFactors")
          .summary("Removes a person's authenticator app and passkeys, for someone who lost their only second\n"
                   "factor. Admins and owners with step-up; only owners can reset an owner.")
          .responses({standard_503(),
                      bare_answer(204, "The user's authenticator app and passkeys are removed. When the organisation "
                                       "requires a second factor, their next sign-in asks them to set one up"),
                      standard_401(),
                      error_answer(403, "`forbidden`: not an admin, or an owner's factors without being an owner; "
                                        "`step_up_required` (`details.methods`) or `no_step_up_method` "
                                        "(`details.setup`): confirm it's you first"),
                      no_such_user,
                      error_answer(409, "`no_identity`: the user has never signed in; `user_deactivated`"),
                      error_answer(422, "`unsupported`: the identity provider manages second factors itself"),
                      identity_unavailable, standard_500()})
          .handled_by(bound(reset_user_second_factors)),
  };
}

std::vector<RouteGroup> presence_routes(std::shared_ptr<const PeopleSettings> settings) {
  auto bound = [&settings](PeopleHandler handler) { return people_handler(settings, handler); };
  auto route = [](std::string method, std::string path, std::string operation_id) {
    auto declaration = declare(std::move(method), std::move(path));
    declaration.id(std::move(operation_id)).tag("people");
    return declaration;
  };
  const auto not_found = error_answer(404, "No such organisation (or not yours), or conversations with people are "
                                           "off");
  return {
      route("PUT", "/v1/organisations/{organisation_id}/me/presence", "setMyPresence")
          .summary("Reports one of the caller's clients: `active` or `away` at least once a minute while the\n"
                   "client is open, and `offline` when it closes. A client that stops reporting counts as offline\n"
                   "after about two and a half minutes. The caller's presence is the most present state among\n"
                   "their clients. Nothing is recorded while the caller hides their presence.")
          .json_body("PresenceBeat")
          .brings({"ClientPresence"})
          .responses({standard_503(), bare_answer(204, "Recorded"), standard_401(),
                      error_answer(403, "`insufficient_scope` (API keys have no presence), `invalid_origin`"),
                      not_found,
                      error_answer(422, "`validation_failed` for a malformed `client_id` (reason `invalid_format`) "
                                        "or an unknown `state`"),
                      standard_500()})
          .handled_by(bound(set_my_presence)),
      route("GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/presence", "listSpacePresence")
          .summary("Who of the space's members is around: `do_not_disturb` while their do not disturb lasts,\n"
                   "otherwise `active` or `away` from their clients. Members who are offline, and those who hide\n"
                   "their presence, are left out. The space's live events carry `presence` when it changes.")
          .responses({standard_503(),
                      json_answer(200, "The space's members who are active, away or not to be disturbed",
                                  "PresenceList"),
                      standard_401(), error_answer(403, "`insufficient_scope`: API keys never read presence"),
                      error_answer(404, "No such space or the caller cannot see it, or conversations with people "
                                        "are off"),
                      standard_500()})
          .handled_by(bound(list_space_presence)),
  };
}

}  // namespace ruk::api::people
