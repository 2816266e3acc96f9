#include "ruk/core/domain/space_neighbours.hpp"

namespace ruk::domain {

namespace {

// A stand-in that would have to remove content it cannot reach refuses, so that nothing of the
// space is lost before its area is plugged in.
SpaceError not_plugged_in(std::string_view what) {
  return SpaceError::internal(std::string(what) + " is not available in this build");
}

}  // namespace

SpaceResult<std::optional<ShareSpace>> SpaceNeighbours::get_share_space(const std::string&, const std::string&) {
  return std::optional<ShareSpace>();
}
SpaceResult<std::vector<ShareSpace>> SpaceNeighbours::list_share_spaces(const std::string&) {
  return std::vector<ShareSpace>();
}
SpaceResult<std::vector<ShareLinkRef>> SpaceNeighbours::list_share_links(const std::string&, const std::string&) {
  return std::vector<ShareLinkRef>();
}
SpaceResult<void> SpaceNeighbours::revoke_share_link(const std::string&, const std::string&, const std::string&,
                                                     Instant) {
  return fail(not_plugged_in("revoking share links"));
}

SpaceResult<std::vector<ImportSpace>> SpaceNeighbours::list_import_spaces(const std::string&) {
  return std::vector<ImportSpace>();
}
SpaceResult<std::optional<std::string>> SpaceNeighbours::default_import_space(const std::string&) {
  return std::optional<std::string>();
}
SpaceResult<void> SpaceNeighbours::apply_organisation_default_import(const store::WorkspaceRecord&) { return {}; }
SpaceResult<std::vector<SpacePackage>> SpaceNeighbours::load_space_packages(const std::string&, const std::string&) {
  return std::vector<SpacePackage>();
}
SpaceResult<std::optional<PackageFile>> SpaceNeighbours::get_package_file(const PackageVersionKey&,
                                                                         const std::string&) {
  return std::optional<PackageFile>();
}
SpaceResult<std::vector<std::string>> SpaceNeighbours::list_space_agents(const std::string&, const std::string&) {
  return std::vector<std::string>();
}
SpaceResult<void> SpaceNeighbours::purge_workspace_packages(const std::string&, const std::string&) { return {}; }

SpaceResult<void> SpaceNeighbours::unbind_space_channels(const std::string&, const std::string&, const std::string&) {
  return {};
}
SpaceResult<void> SpaceNeighbours::refresh_app_instances(const std::string&, const std::string&, const std::string&) {
  return {};
}
void SpaceNeighbours::notify_frontend_grants(std::span<const store::OutboxEvent>) {}
SpaceResult<void> SpaceNeighbours::purge_workspace_approvals(const std::string&, const std::string&) { return {}; }
SpaceResult<std::vector<AppSecretRef>> SpaceNeighbours::list_user_secrets(const std::string&, const std::string&) {
  return std::vector<AppSecretRef>();
}
SpaceResult<void> SpaceNeighbours::delete_app_secret(const std::string&, const AppSecretRef&, const std::string&) {
  return fail(not_plugged_in("deleting app secrets"));
}
SpaceResult<void> SpaceNeighbours::create_default_channel(const std::string&, const std::string&, const std::string&,
                                                          const std::optional<std::string>&) {
  return {};
}
SpaceResult<void> SpaceNeighbours::erase_chat_placeholders_of_user(const std::string&, const std::string&) {
  return {};
}

SpaceResult<std::vector<FlowRef>> SpaceNeighbours::list_flows(const std::string&) { return std::vector<FlowRef>(); }
SpaceResult<FlowRunPage> SpaceNeighbours::list_flow_runs(const std::string&, const std::string&,
                                                         const std::optional<FlowRunCursor>&, std::uint32_t) {
  return FlowRunPage{};
}
SpaceResult<void> SpaceNeighbours::cancel_flow_run(const std::string&, const std::string&, const std::string&) {
  return fail(SpaceError::not_found("flow run"));
}
SpaceResult<void> SpaceNeighbours::retire_space_flows(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::forget_mount(const std::string&, const std::string&) { return {}; }
SpaceResult<std::optional<SandboxSession>> SpaceNeighbours::get_sandbox_session(const std::string&,
                                                                               const std::string&) {
  return std::optional<SandboxSession>();
}
SpaceResult<std::vector<std::string>> SpaceNeighbours::list_conversation_change_sets(const std::string&,
                                                                                    const std::string&) {
  return std::vector<std::string>();
}
SpaceResult<void> SpaceNeighbours::delete_conversation_change_sets(const std::string&, const std::string&) {
  return {};
}
SpaceResult<void> SpaceNeighbours::purge_workspace_sandbox(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::delete_space_code_runs(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::retire_space_environments(const std::string&, const std::string&) { return {}; }

SpaceResult<void> SpaceNeighbours::purge_collections(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::purge_space_connections(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::purge_connection_values(const std::string&, const std::string&) { return {}; }
SpaceResult<void> SpaceNeighbours::purge_github_webhooks(const std::string&, const std::string&) { return {}; }

SpaceResult<std::vector<DriveMount>> SpaceNeighbours::list_mounts(const std::string&) {
  return std::vector<DriveMount>();
}
SpaceResult<void> SpaceNeighbours::remove_mount(const std::string&, const DriveMount&) {
  return fail(not_plugged_in("removing drive mounts"));
}

SpaceResult<void> SpaceNeighbours::purge_file(const store::FileRecord&) {
  return fail(not_plugged_in("purging files"));
}
SpaceResult<void> SpaceNeighbours::purge_folder_tree(const store::FolderRecord&) {
  return fail(not_plugged_in("purging folders"));
}
// The trash's own listing is the files area's; what it leaves is found by the purge's later walk
// over every folder and file id, where purge_file refuses.
SpaceResult<void> SpaceNeighbours::purge_trash(const std::string&, const std::string&) { return {}; }
void SpaceNeighbours::reclaim_image(ImageKind, const std::string&, const store::ImageName&) {}

SpaceResult<bool> SpaceNeighbours::delete_conversation_for_purge(const store::ConversationRecord&) {
  return fail(not_plugged_in("deleting conversations"));
}
// Without the conversations' own readership rules, only the conversation's owner reads it.
SpaceResult<bool> SpaceNeighbours::conversation_readers_include(const store::ConversationRecord& conversation,
                                                                const std::string& user_id) {
  return conversation.user_id == user_id;
}

SpaceResult<void> SpaceNeighbours::ensure_email_available() {
  return fail(SpaceError::refused(503, "email_unavailable",
                                  "email isn't set up for this installation: an administrator has to configure SMTP "
                                  "(SMTP_HOST, EMAIL_FROM, \xe2\x80\xa6) or EMAIL_TRANSPORT for ruk-jobs"));
}
SpaceResult<store::OutboxEvent> SpaceNeighbours::request_email(const std::optional<std::string>&, const std::string&,
                                                               const EmailRequest&) {
  return fail(ensure_email_available().error());
}

SpaceResult<std::optional<ScimState>> SpaceNeighbours::get_provisioning_state(const std::string&, const std::string&) {
  return std::optional<ScimState>();
}
SpaceResult<bool> SpaceNeighbours::find_scim_user(const std::string&, const std::string&) { return false; }
SpaceResult<GrantPlan> SpaceNeighbours::reconcile_organisation_grants(const std::string&, const store::UserRecord&,
                                                                      const std::string&) {
  return GrantPlan{};
}
SpaceResult<void> SpaceNeighbours::write_grant_changes(const std::string&, const std::string&,
                                                       std::span<const GrantChange> changes) {
  if (changes.empty()) return {};
  return fail(not_plugged_in("writing access grants"));
}
SpaceResult<void> SpaceNeighbours::revert_grant_changes(const std::string&, const std::string&,
                                                        std::span<const GrantChange> changes) {
  if (changes.empty()) return {};
  return fail(not_plugged_in("reverting access grants"));
}

}  // namespace ruk::domain
