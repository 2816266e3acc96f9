#include "ruk/api/http/spaces/spaces_routes.hpp"

#include "ruk/api/http/spaces/space_handlers.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::spaces {

namespace {

using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

const std::string kOrganisation = "/v1/organisations/{organisation_id}";
const std::string kSpaces = kOrganisation + "/spaces";
const std::string kSpace = kSpaces + "/{space_id}";
const std::string kMembers = kSpace + "/members";

RouteDeclaration route(std::string method, std::string path, std::string operation_id, std::string tag) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag(std::move(tag));
  return declaration;
}

openapi::Schema if_match_schema() { return openapi::nullable_string_schema(); }

}  // namespace

std::vector<RouteGroup> space_routes(std::shared_ptr<const SpacesSettings> settings) {
  auto bound = [&settings](SpacesHandler handler) { return spaces_handler(settings, handler); };
  const auto no_organisation = error_answer(404, "No such organisation, or the caller isn't in it");
  const auto no_space = error_answer(404, "No such space, or the caller can't see it");
  return {
      route("GET", kOrganisation + "/storage-usage", "getStorageUsage", "organisations")
          .summary("The storage the organisation uses: the bytes stored per space. Every version of a file counts\n"
                   "until it is purged.")
          .responses({standard_503(), json_answer(200, "The bytes stored per space", "StorageUsage"), standard_401(),
                      error_answer(403, "`forbidden`: organisation owners and admins only; `insufficient_scope`"),
                      no_organisation, standard_500()})
          .handled_by(bound(get_storage_usage)),
      RouteGroup({
          route("GET", kSpaces, "listSpaces", "spaces")
              .summary("The organisation's spaces: every space for organisation owners and admins, the caller's own\n"
                       "spaces for anyone else.")
              .query("include_archived", openapi::boolean_schema(), "Include archived spaces. Defaults to `false`.")
              .query("cursor", openapi::string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
              .query("limit", openapi::count_schema(), "1-100, default 25.")
              .responses({standard_503(), json_answer(200, "A page of spaces", "WorkspaceList"), standard_401(),
                          error_answer(403, "`insufficient_scope`"), no_organisation,
                          error_answer(422, "`validation_failed`"), standard_500()})
              .handled_by(bound(list_spaces)),
          route("POST", kSpaces, "createSpace", "spaces")
              .summary("Creates a space; the creator is its admin unless `add_creator` is false. Any member may create\n"
                       "a space unless the organisation turned `members_create_spaces` off; only owners and admins\n"
                       "set `auto_join` or `add_creator: false`.")
              .json_body("CreateWorkspace")
              .responses({standard_503(), json_answer(201, "The new space", "Workspace"), standard_401(),
                          error_answer(403, "`forbidden`: `members_create_spaces` is off and the caller isn't an owner "
                                            "or admin, a member sets `auto_join` or `add_creator: false`, or the "
                                            "caller is a service identity; `invalid_origin`, `insufficient_scope`"),
                          no_organisation, error_answer(409, "`name_taken`; `workspace_limit_reached`"),
                          error_answer(422, "`validation_failed`; `invalid_body`"), standard_500()})
              .handled_by(bound(create_space)),
      }),
      // The change of a space's settings joins this template with the flows.
      RouteGroup({
          route("GET", kSpace, "getSpace", "spaces")
              .summary("One space.")
              .responses({standard_503(), json_answer(200, "The space", "Workspace"), standard_401(),
                          error_answer(403, "`insufficient_scope`"), no_space, standard_500()})
              .handled_by(bound(get_space)),
          route("DELETE", kSpace, "deleteSpace", "spaces")
              .summary("Deletes a space: it is archived, hidden and unreadable, and its Slack and Teams channels are\n"
                       "unbound. Organisation admins can restore it for 30 days; after that a daily job deletes the\n"
                       "space and everything in it for good. Deleting a deleted space changes nothing.")
              .header("If-Match", if_match_schema(), "The space's `\"r{revision}\"` ETag. A mismatch answers 412.")
              .responses({standard_503(),
                          json_answer(200, "The deleted space; it can be restored until an hour before its "
                                           "`purge_after`",
                                      "DeletedWorkspace"),
                          standard_401(),
                          error_answer(403, "`forbidden`: only the organisation's own owners and admins delete a "
                                            "space; `step_up_required` (`details.methods`); `invalid_origin`; "
                                            "`insufficient_scope`"),
                          error_answer(404, "No such space, or it isn't in the caller's organisation"),
                          error_answer(409, "`default_workspace`: the organisation's default space can't be deleted; "
                                            "`shared_import`: other spaces use its agents"),
                          error_answer(412, "`precondition_failed`: `If-Match` is not the current revision; the "
                                            "current state is in `details.current`"),
                          standard_500()})
              .handled_by(bound(delete_space)),
      }),
      route("GET", kOrganisation + "/deleted-spaces", "listDeletedSpaces", "spaces")
          .summary("The organisation's deleted spaces that its admins can still restore, soonest purged first.")
          .responses({standard_503(), json_answer(200, "The deleted spaces", "DeletedWorkspaceList"), standard_401(),
                      error_answer(403, "`forbidden`: the organisation's own owners and admins only; "
                                        "`insufficient_scope`"),
                      no_organisation, standard_500()})
          .handled_by(bound(list_deleted_spaces)),
      route("POST", kOrganisation + "/deleted-spaces/{space_id}/restore", "restoreSpace", "spaces")
          .summary("Restores a deleted space to the state it had before, active or archived. Its Slack and Teams\n"
                   "channels stay unbound.")
          .responses({standard_503(), json_answer(200, "The space as it was before it was deleted", "Workspace"),
                      standard_401(),
                      error_answer(403, "`forbidden`: the organisation's own owners and admins only; `step_up_required` "
                                        "(`details.methods`); `invalid_origin`; `insufficient_scope`"),
                      error_answer(404, "No such deleted space"),
                      error_answer(409, "`purge_due`: restoring closes an hour before `purge_after`"), standard_500()})
          .handled_by(bound(restore_space)),
      route("POST", kSpace + "/archive", "archiveSpace", "spaces")
          .summary("Archives a space: read-only and hidden from the navigation.")
          .responses(openapi::space_archive_responses())
          .handled_by(bound(archive_space)),
      route("POST", kSpace + "/unarchive", "unarchiveSpace", "spaces")
          .summary("Makes an archived space writable again.")
          .responses(openapi::space_archive_responses())
          .handled_by(bound(unarchive_space)),
      route("GET", kSpace + "/events", "streamSpaceEvents", "spaces")
          .summary("Live hints to refetch parts of a space (`SpaceEvent`), as server-sent events: `entries`, `file`,\n"
                   "`scan`, `members`, `workspace`, `trash`, `revoked`, `records`, `channels`, `presence` (see\n"
                   "`listSpacePresence`), `runs` (an agent turn started or ended; see `run_state`) and `apps` (an app\n"
                   "of the space was approved or its approval revoked). Events carry no ids and the stream can't be\n"
                   "resumed: after a reconnect the client refetches the space. A heartbeat comment comes every 25 s.")
          .responses({openapi::media_answer(200, "Server-sent events", "text/event-stream",
                                            openapi::schema_ref("WorkspaceEvent")),
                      standard_401(),
                      error_answer(403, "`workspace_content_restricted`: organisation admins who haven't joined the "
                                        "space; `insufficient_scope`"),
                      no_space, error_answer(503, "`live_unavailable`: the client polls instead")})
          // WorkspaceEvent with ScanStatus, and ErrorBody with ErrorDetail for each error answer.
          .brings({"WorkspaceEvent", "ScanStatus", "ErrorBody", "ErrorDetail", "ErrorBody", "ErrorDetail", "ErrorBody",
                   "ErrorDetail", "ErrorBody", "ErrorDetail"})
          .handled_by(bound(stream_space_events)),
  };
}

std::vector<RouteGroup> space_member_routes(std::shared_ptr<const SpacesSettings> settings) {
  auto bound = [&settings](SpacesHandler handler) { return spaces_handler(settings, handler); };
  const auto managing = error_answer(403, "`forbidden`: admins of the space and owners and admins of the organisation "
                                          "only; `invalid_origin`, `insufficient_scope`");
  return {
      RouteGroup({
          route("GET", kMembers, "listSpaceMembers", "space-members")
              .summary("The space's members.")
              .query("cursor", openapi::string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
              .query("limit", openapi::count_schema(), "1-100, default 25.")
              .responses({standard_503(), json_answer(200, "A page of the space's members", "WorkspaceMemberList"),
                          standard_401(), error_answer(403, "`insufficient_scope`"),
                          error_answer(404, "No such space, or the caller can't see it"),
                          error_answer(422, "`validation_failed`"), standard_500()})
              .handled_by(bound(list_space_members)),
          route("POST", kMembers, "addSpaceMember", "space-members")
              .summary("Adds someone of the organisation to the space; adding yourself counts as a self-join.")
              .json_body("AddWorkspaceMember")
              .brings({"WorkspaceRole"})
              .responses({standard_503(), json_answer(201, "The new member", "WorkspaceMember"), standard_401(),
                          managing, error_answer(404, "No such space or user"),
                          error_answer(409, "`already_member`, `user_not_active`, `workspace_archived` or "
                                            "`member_limit_reached`"),
                          error_answer(422, "`validation_failed`, `unsupported` or `invalid_body`"), standard_500()})
              .handled_by(bound(add_space_member)),
      }),
      route("POST", kMembers + "/batch", "addSpaceMembers", "space-members")
          .summary("Adds up to 50 people of the organisation with one role, in a single write. People already in the\n"
                   "space keep their role, so repeating the request changes nothing.")
          .json_body("AddWorkspaceMembers")
          .brings({"WorkspaceRole"})
          .responses({standard_503(),
                      json_answer(200, "The outcome for each person: added, already a member, or not allowed",
                                  "AddWorkspaceMembersResult"),
                      standard_401(), managing, error_answer(404, "No such space"),
                      error_answer(409, "`member_limit_reached` or `workspace_archived`"),
                      error_answer(422, "`validation_failed` on `user_ids` (`required`, or `too_many` with `max` in "
                                        "`details`), `unsupported` or `invalid_body`"),
                      standard_500()})
          .handled_by(bound(add_space_members)),
      RouteGroup({
          route("PATCH", kMembers + "/{user_id}", "updateSpaceMember", "space-members")
              .summary("Changes a member's role in the space.")
              .json_body("UpdateWorkspaceMember")
              .brings({"WorkspaceRole"})
              .responses({standard_503(), json_answer(200, "The member with the new role", "WorkspaceMember"),
                          standard_401(), managing, error_answer(404, "No such space or member"),
                          error_answer(409, "`managed_by_scim`: SCIM groups grant a higher role (`details.group_ids`); "
                                            "`managed_identity`: the space's own identity; `workspace_archived`"),
                          error_answer(422, "`validation_failed` or `invalid_body`"), standard_500()})
              .handled_by(bound(update_space_member)),
          route("DELETE", kMembers + "/{user_id}", "removeSpaceMember", "space-members")
              .summary("Removes a member from the space; anyone may remove themselves, which is leaving it.")
              .responses({standard_503(), bare_answer(204, "Removed, or the caller left"), standard_401(),
                          error_answer(403, "`forbidden`: only admins of the space and owners and admins of the "
                                            "organisation remove other people; `invalid_origin`, `insufficient_scope`"),
                          error_answer(404, "No such space or member"),
                          error_answer(409, "`managed_by_scim`: SCIM groups grant this membership (`details.group_ids`); "
                                            "`managed_identity`: the space's own identity; `workspace_archived`"),
                          standard_500()})
              .handled_by(bound(remove_space_member)),
      }),
      route("POST", kSpace + "/self-join", "selfJoinSpace", "space-members")
          .summary("An owner or admin of the organisation joins the space to see its files and chats; the join is\n"
                   "recorded in the audit log.")
          .json_body("SelfJoin")
          .brings({"WorkspaceRole"})
          .responses({standard_503(), json_answer(201, "The caller's new membership", "WorkspaceMember"),
                      standard_401(),
                      error_answer(403, "`forbidden`: organisation owners and admins only; `invalid_origin`, "
                                        "`insufficient_scope`"),
                      error_answer(404, "No such space"), error_answer(409, "`already_member`; `member_limit_reached`"),
                      error_answer(422, "`validation_failed` or `invalid_body`"), standard_500()})
          .handled_by(bound(self_join_space)),
  };
}

}  // namespace ruk::api::spaces
