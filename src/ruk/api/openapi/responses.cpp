#include "ruk/api/openapi/responses.hpp"

#include <string_view>

namespace ruk::api::openapi {

namespace {
constexpr std::string_view kJson = "application/json";
std::string status_text(std::uint16_t status) { return std::to_string(status); }
}  // namespace

ResponseEntry json_answer(std::uint16_t status, std::string description, std::string schema) {
  return {status_text(status), Response{std::move(description), {{std::string(kJson), schema_ref(std::move(schema))}}}};
}

ResponseEntry error_answer(std::uint16_t status, std::string description) {
  return json_answer(status, std::move(description), "ErrorBody");
}

ResponseEntry bare_answer(std::uint16_t status, std::string description) {
  return {status_text(status), Response{std::move(description), {}}};
}

ResponseEntry media_answer(std::uint16_t status, std::string description, std::string media_type, Schema schema) {
  return {status_text(status), Response{std::move(description), {{std::move(media_type), std::move(schema)}}}};
}

ResponseEntry standard_503() {
  return error_answer(503, "`unavailable`: the database is briefly unavailable; retry after `Retry-After` seconds");
}
ResponseEntry standard_500() { return error_answer(500, "`internal`"); }
ResponseEntry standard_401() { return error_answer(401, "`unauthenticated`"); }

ResponseList login_step_responses() {
  return {standard_503(),
          json_answer(200, "Signed in, or the second factor comes next", "LoginProgress"),
          error_answer(401, "`invalid_credentials` or `invalid_code`"),
          error_answer(403, "The organisation's policy refused the session"),
          error_answer(409, "`login_expired`: no sign-in in progress in this browser"),
          error_answer(422, "`invalid_body`"),
          error_answer(429, "`rate_limited`"),
          error_answer(503, "`identity_unavailable`"),
          standard_500()};
}

ResponseList browser_redirect_responses() {
  return {standard_503(),
          bare_answer(302, "A browser redirect (`Location`); failures go to `/login/{slug}?error=<code>`"),
          standard_500()};
}

ResponseList step_up_confirm_responses() {
  return {standard_503(),
          bare_answer(204, "Confirmed: step-up actions are allowed for the next 10 minutes"),
          error_answer(401,
                       "`unauthenticated`; `invalid_credentials` (also when the person has no password); "
                       "`step_up_failed`: no passkey challenge is pending"),
          error_answer(403, "`method_disabled` (the organisation turned passwords off), `session_required`, "
                            "`invalid_origin`"),
          error_answer(409, "`no_passkey`: finishing a passkey step-up after the last passkey was removed"),
          error_answer(422, "`unsupported`: not a step-up method of this installation; `invalid_body`"),
          error_answer(429, "`rate_limited`"),
          error_answer(503, "`identity_unavailable`"),
          standard_500()};
}

ResponseList second_factor_enrolment_responses() {
  return {standard_503(),
          bare_answer(204, "Done"),
          error_answer(401, "`unauthenticated` or `invalid_code`"),
          error_answer(403,
                       "`step_up_required` (`details.methods`): someone gained a way to confirm it's them since the "
                       "enrolment started, so it's asked again; `session_required`, `insufficient_scope`"),
          error_answer(422, "`passkey_rejected`: the browser's credential didn't verify; `unsupported`, "
                            "`validation_failed` or `invalid_body`"),
          error_answer(503, "`identity_unavailable`"),
          standard_500()};
}

ResponseList second_factor_removal_responses() {
  return {standard_503(),
          bare_answer(204, "Removed. When the organisation requires a second factor and this was the last, the next "
                           "sign-in asks to enrol one"),
          standard_401(),
          error_answer(403, "`step_up_required` (`details.methods`): confirm it's you first (`/v1/auth/step-up/*`); "
                            "`insufficient_scope`"),
          error_answer(422, "`unsupported`"),
          error_answer(503, "`identity_unavailable`"),
          standard_500()};
}

ResponseList login_config_responses() {
  return {standard_503(),
          json_answer(200, "The organisation's sign-in policy and identity providers", "LoginConfig"),
          standard_401(),
          error_answer(403, "`forbidden`; `step_up_required` (`details.methods`) on updates"),
          error_answer(404, "No such organisation"),
          error_answer(409, "`issuer_org_missing`; on updates, `login_config_changed`: another change to the sign-in "
                            "policy is under way or came first; reload and try again"),
          error_answer(422, "`validation_failed`, `unsupported` (the external identity provider owns the policy) or "
                            "`invalid_body`"),
          error_answer(503, "`identity_unavailable`"),
          standard_500()};
}

ResponseList ai_settings_responses() {
  return {standard_503(),
          json_answer(200, "The organisation's AI settings", "AiSettings"),
          standard_401(),
          error_answer(403, "`forbidden`: changing them is for organisation owners and admins; `step_up_required`; "
                            "`invalid_origin`; `insufficient_scope`"),
          error_answer(404, "No such organisation"),
          error_answer(422, "`validation_failed`, also when turning EU-only processing on where the installation offers "
                            "no EU model variants (`eu_available`); `unsupported` in the Local organisation"),
          standard_500()};
}

ResponseList app_sign_in_callback_responses() {
  return {standard_503(), bare_answer(302, "Back to the settings (`?app_sign_in_error=<code>` on failure)"),
          standard_500()};
}

ResponseList space_archive_responses() {
  return {standard_503(),
          json_answer(200, "The space, now (un)archived", "Workspace"),
          standard_401(),
          error_answer(403, "`forbidden`: organisation owners and admins only; `invalid_origin`, `insufficient_scope`"),
          error_answer(404, "No such space, or the caller can't see it"),
          error_answer(409, "`default_workspace`: the organisation's default space can't be archived"),
          standard_500()};
}

ResponseList share_link_settings_responses() {
  return {standard_503(),
          json_answer(200, "The organisation's share link settings", "ShareLinkSettings"),
          standard_401(),
          error_answer(403, "`forbidden`: changing them is for organisation owners and admins; `step_up_required`; "
                            "`invalid_origin`"),
          error_answer(404, "No such organisation"),
          error_answer(409, "`share_link_busy`: the link or its organisation's app links are being changed; retry"),
          error_answer(422, "`validation_failed`; `unsupported` in the Local organisation"),
          standard_500()};
}

ResponseList chat_callback_responses() {
  return {standard_503(),
          bare_answer(302, "A browser redirect into the app (`?integration_error=<code>` on failure), or on to the "
                           "next sign-in step"),
          standard_500()};
}

ResponseList notification_settings_responses() {
  return {standard_503(),
          json_answer(200, "Your notification settings", "NotificationSettings"),
          standard_401(),
          error_answer(403, "`insufficient_scope`, `invalid_origin`"),
          error_answer(404, "No such organisation (or not yours), or conversations with people are off"),
          error_answer(422, "`validation_failed`"),
          standard_500()};
}

ResponseList organisation_conversation_settings_responses() {
  return {standard_503(),
          json_answer(200, "The organisation's conversation settings", "OrganisationConversationSettings"),
          standard_401(),
          error_answer(403, "Organisation admins only; `insufficient_scope`, `invalid_origin`"),
          error_answer(404, "No such organisation (or not yours), or conversations with people are off"),
          error_answer(422, "`validation_failed`"),
          standard_500()};
}

ResponseList ask_settle_responses() {
  return {standard_503(),
          json_answer(200, "The ask as settled", "Ask"),
          standard_401(),
          error_answer(403, "`not_the_person_asked`: see the operation; `insufficient_scope`"),
          error_answer(404, "No such ask you see, or asks are off"),
          error_answer(409, "`ask_closed`"),
          standard_500()};
}

ResponseList trash_entry_responses() {
  return {standard_503(),
          json_answer(200, "The entry, now in the trash", "TrashItem"),
          standard_401(),
          error_answer(403, "`forbidden`: editors and admins only; `workspace_content_restricted`, `invalid_origin`, "
                            "`insufficient_scope`"),
          error_answer(404, "No such entry in this space"),
          error_answer(409, "`workspace_archived`"),
          error_answer(412, "`precondition_failed`: `If-Match` is not the current revision"),
          standard_500()};
}

ResponseList trash_purge_responses() {
  return {standard_503(),
          json_answer(202, "The purge job", "Job"),
          standard_401(),
          error_answer(403, "`forbidden`: space admins only; `workspace_content_restricted`, `invalid_origin`, "
                            "`insufficient_scope`"),
          error_answer(404, "No such entry in this space's trash"),
          error_answer(503, "`jobs_unavailable`"),
          standard_500()};
}

ResponseList search_responses() {
  return {standard_503(),
          json_answer(200,
                      "Files, folders, conversations and messages the caller may open, best first. An API key finds "
                      "files with `files:read` and conversations and messages with `conversations:read`.",
                      "SearchResults"),
          standard_401(),
          error_answer(403, "`insufficient_scope`: an API key without `files:read` or `conversations:read`"),
          error_answer(404, "No such organisation or space, or the caller can't see it"),
          error_answer(422, "`validation_failed`"),
          error_answer(503, "`search_unavailable`: the index isn't reachable; names can still be searched with "
                            "`searchEntries`"),
          standard_500()};
}

ResponseList data_export_request_responses() {
  return {standard_503(),
          json_answer(202, "The export, `queued`; the requester gets an email when it is ready", "DataExport"),
          standard_401(),
          error_answer(403, "`forbidden`: organisation owners and admins only; `step_up_required` "
                            "(`details.methods`): another person's data; `invalid_origin`, `insufficient_scope`"),
          error_answer(404, "No such organisation or user"),
          error_answer(409, "`export_in_progress`"),
          error_answer(429, "`rate_limited`: at most 3 exports per person per day"),
          error_answer(503, "`jobs_unavailable`"),
          standard_500()};
}

ResponseList flow_block_responses() {
  return {standard_503(),
          json_answer(200, "The flow's state", "WorkflowState"),
          standard_401(),
          error_answer(403, "`forbidden`: organisation owners and admins only; `insufficient_scope`"),
          error_answer(404, "No such flow, or flows are off"),
          error_answer(409, "`workflow_changed`, `trigger_changed`"),
          standard_500()};
}

ResponseList flow_follow_responses() {
  return {standard_503(),
          bare_answer(204, "Done"),
          standard_401(),
          error_answer(403, "`insufficient_scope`: people only; `workspace_content_restricted`"),
          error_answer(404, "No such flow file, or flows are off"),
          error_answer(422, "`not_a_workflow`"),
          standard_500()};
}

ResponseList platform_event_responses() {
  return {standard_503(),
          media_answer(200, "Accepted (or a repeat, or an event Ruk ignores); `url_verification` answers `{challenge}`",
                       std::string(kJson), any_value_schema()),
          error_answer(401, "`invalid_signature`: the signature or token didn't verify"),
          error_answer(404, "The platform isn't configured here"),
          error_answer(413, "`payload_too_large`"),
          error_answer(400, "`invalid_body`"),
          error_answer(503, "`agent_unavailable`: no job queue to hand the event to"),
          standard_500()};
}

ResponseList message_reaction_responses() {
  return {standard_503(),
          bare_answer(204, "Done"),
          standard_401(),
          error_answer(403, "`not_a_participant`; `not_a_channel_member`: the caller reads this open channel but hasn't "
                            "joined it, and only members post (join with `addChannelMembers`), unless they take part in "
                            "this thread already; `insufficient_scope`; `workspace_content_restricted`, `invalid_origin`"),
          error_answer(404, "No such conversation or message, or conversations with people are off"),
          error_answer(409, "`workspace_archived`; `channel_archived`: the channel is archived and read-only"),
          error_answer(422, "`invalid_emoji`: not a single standard emoji"),
          standard_500()};
}

ResponseList profile_responses() {
  return {standard_503(),
          json_answer(200, "The profile card", "Profile"),
          standard_401(),
          error_answer(403, "`insufficient_scope`"),
          error_answer(404, "No such person sharing a space with you, or conversations with people are off"),
          standard_500()};
}

ResponseList conversation_archive_responses() {
  return {standard_503(),
          json_answer(200, "The conversation as the caller sees it, with `archived_at`", "Conversation"),
          standard_401(),
          error_answer(403, "`not_a_participant`; `insufficient_scope`; `workspace_content_restricted`, `invalid_origin`"),
          error_answer(404, "No such conversation the caller reads in this space, or conversations with people are off"),
          error_answer(422, "`validation_failed`: a channel's thread"),
          standard_500()};
}

ResponseList space_conversation_settings_responses() {
  return {standard_503(),
          json_answer(200, "The space's conversation settings", "WorkspaceConversationSettings"),
          standard_401(),
          error_answer(403, "Changing them needs a space admin or an organisation admin; `insufficient_scope`, "
                            "`invalid_origin`"),
          error_answer(404, "No such space, or conversations with people are off"),
          error_answer(409, "`workspace_archived`"),
          error_answer(422, "`validation_failed`"),
          standard_500()};
}

}  // namespace ruk::api::openapi
