// The services of other areas that organisations, spaces and members call: sharing, packages and
// skills, chat integrations, apps, channels, flows, sandboxes, connectors, files and images,
// conversations, e-mail and SCIM. One interface, so that the areas plug in one by one; until an
// area does, the base class answers as the Local organisation needs: nothing shared, nothing
// imported, nothing bound, running or mounted, no e-mail, no SCIM. A stand-in never loses data: a
// purge step whose area holds the space's content but is not plugged in yet refuses, so the
// purge stops there and the next sweep tries again.
// Implementations are shared by every handler thread and must be safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

// A space that a share link made for the app it shares.
struct ShareSpace {
  std::string workspace_id;
  std::string parent_workspace_id;
  std::string parent_workspace_name;  // as kept when the share space was made
  std::string app_id;
  std::string app_name;
  std::string link_id;
  std::string service_identity_id;
  friend bool operator==(const ShareSpace&, const ShareSpace&) = default;
};

struct ShareLinkRef {
  std::string id;
  bool active = true;  // not revoked
};

// An import space of the organisation; `was_default` when it is or once was the default import.
struct ImportSpace {
  std::string workspace_id;
  bool was_default = false;
};

// The three texts that name one package version in the package store.
struct PackageVersionKey {
  std::string scope;
  std::string package;
  std::string version;
  friend bool operator==(const PackageVersionKey&, const PackageVersionKey&) = default;
};

// A skill as its package declares it.
struct SkillEntry {
  std::string id;
  std::string name;
  std::string description;
  std::string path;                        // the package path of its main file
  std::vector<std::string> agents;         // empty: every agent
  std::vector<std::string> applies_apps;
  std::vector<std::string> applies_extensions;
  std::vector<std::string> needs_apps;
  std::vector<std::string> needs_tools;
  std::vector<std::string> files;          // supporting files, in the folder of the main file
  friend bool operator==(const SkillEntry&, const SkillEntry&) = default;
};

struct SpacePackage {
  PackageVersionKey version;
  std::vector<SkillEntry> skills;
  std::vector<std::string> app_ids;
};

struct PackageFile {
  std::string path;
  std::string content_type;
  std::string bytes;
};

struct DriveMount {
  std::string id;
  std::string workspace_id;
  std::string folder_id;  // the mount folder in the space's file tree
};

struct SandboxSession {
  std::string status;  // "starting", "ready", "stopping", "unavailable"
  Instant expires_at;
  std::optional<std::string> job_id;
};

enum class FlowRunStatus : std::uint8_t { kQueued, kRunning, kWaiting, kSucceeded, kFailed, kCancelled, kAbandoned };

struct FlowRef {
  std::string id;
  std::string workspace_id;
};

struct FlowRunSummary {
  std::string run_id;
  FlowRunStatus status = FlowRunStatus::kQueued;
  Instant at;  // the instant the flow's runs are ordered by
};

// Where a page of a flow's runs continues: right after the run at exactly (at, run id), in the
// order the flow store lists them, so that runs sharing an instant are neither skipped nor repeated.
struct FlowRunCursor {
  Instant at;
  std::string run_id;
};

struct FlowRunPage {
  std::vector<FlowRunSummary> items;
  bool more = false;
};

// What SCIM keeps of a person.
struct ScimState {
  bool deprovisioned = false;
  bool erasure_pending = false;
};

// Access grants of the scope "organisation" that a role change moves, as SCIM computes them;
// opaque here, handed back to the SCIM area to write or revert.
struct GrantChange {
  std::string target;
  std::string source;
  std::optional<std::string> role;           // none: the grant is taken away
  std::optional<std::string> previous_role;  // none: the grant is new
  friend bool operator==(const GrantChange&, const GrantChange&) = default;
};
struct GrantPlan {
  std::vector<GrantChange> before;  // written before the user write
  std::vector<GrantChange> after;   // written after it
};

struct AppSecretRef {
  std::string id;
  std::string workspace_id;
};

enum class ImageKind : std::uint8_t { kLogo, kAvatar };

// The e-mail request that travels sealed in an "email.requested" event.
struct EmailRequest {
  std::string template_name;
  store::UserRecord recipient;  // address, display name and locale
  std::map<std::string, std::string> vars;
  std::map<std::string, Instant> dates;
};

class SpaceNeighbours {
 public:
  virtual ~SpaceNeighbours() = default;

  // --- sharing ---
  [[nodiscard]] virtual SpaceResult<std::optional<ShareSpace>> get_share_space(const std::string& organisation_id,
                                                                               const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<std::vector<ShareSpace>> list_share_spaces(const std::string& organisation_id);
  [[nodiscard]] virtual SpaceResult<std::vector<ShareLinkRef>> list_share_links(const std::string& organisation_id,
                                                                                const std::string& workspace_id);
  // Writes the link revoked at `at` with its "share_link.revoked" event.
  [[nodiscard]] virtual SpaceResult<void> revoke_share_link(const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            const std::string& link_id, Instant at);

  // --- packages, imports and skills ---
  [[nodiscard]] virtual SpaceResult<std::vector<ImportSpace>> list_import_spaces(const std::string& organisation_id);
  // The import space of the organisation's current default import.
  [[nodiscard]] virtual SpaceResult<std::optional<std::string>> default_import_space(const std::string& organisation_id);
  [[nodiscard]] virtual SpaceResult<void> apply_organisation_default_import(const store::WorkspaceRecord& space);
  // The packages the space uses, in order, the built-in platform package included.
  [[nodiscard]] virtual SpaceResult<std::vector<SpacePackage>> load_space_packages(const std::string& organisation_id,
                                                                                   const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<std::optional<PackageFile>> get_package_file(const PackageVersionKey& version,
                                                                                const std::string& path);
  [[nodiscard]] virtual SpaceResult<std::vector<std::string>> list_space_agents(const std::string& organisation_id,
                                                                                const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> purge_workspace_packages(const std::string& organisation_id,
                                                                   const std::string& workspace_id);

  // --- chat integrations, apps and channels ---
  // Unbind reasons: "workspace_archived", "workspace_deleted".
  [[nodiscard]] virtual SpaceResult<void> unbind_space_channels(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& reason);
  [[nodiscard]] virtual SpaceResult<void> refresh_app_instances(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& reason);
  // Tells running app frontends about the space changes among the events just stored.
  virtual void notify_frontend_grants(std::span<const store::OutboxEvent> events);
  [[nodiscard]] virtual SpaceResult<void> purge_workspace_approvals(const std::string& organisation_id,
                                                                    const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<std::vector<AppSecretRef>> list_user_secrets(const std::string& organisation_id,
                                                                                 const std::string& user_id);
  // Deletes the secret with its "app_secret.deleted" event carrying the reason.
  [[nodiscard]] virtual SpaceResult<void> delete_app_secret(const std::string& organisation_id,
                                                            const AppSecretRef& secret, const std::string& reason);
  // The default channel of a new space, named in the language (none: English); outcome unused.
  [[nodiscard]] virtual SpaceResult<void> create_default_channel(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& actor_user_id,
                                                                 const std::optional<std::string>& language);
  [[nodiscard]] virtual SpaceResult<void> erase_chat_placeholders_of_user(const std::string& organisation_id,
                                                                          const std::string& user_id);

  // --- flows, triggers and sandboxes ---
  [[nodiscard]] virtual SpaceResult<std::vector<FlowRef>> list_flows(const std::string& organisation_id);
  // The flow's unexpired runs after the cursor, at most `limit`.
  [[nodiscard]] virtual SpaceResult<FlowRunPage> list_flow_runs(const std::string& organisation_id,
                                                                const std::string& flow_id,
                                                                const std::optional<FlowRunCursor>& after,
                                                                std::uint32_t limit);
  // The flow engine's cancellation of one run (read afresh; 404 "flow run" when it is gone).
  [[nodiscard]] virtual SpaceResult<void> cancel_flow_run(const std::string& organisation_id,
                                                          const std::string& run_id,
                                                          const std::string& acting_user_id);
  [[nodiscard]] virtual SpaceResult<void> retire_space_flows(const std::string& organisation_id,
                                                             const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> forget_mount(const std::string& organisation_id, const std::string& mount_id);
  [[nodiscard]] virtual SpaceResult<std::optional<SandboxSession>> get_sandbox_session(
      const std::string& organisation_id, const std::string& conversation_id);
  [[nodiscard]] virtual SpaceResult<std::vector<std::string>> list_conversation_change_sets(
      const std::string& organisation_id, const std::string& conversation_id);
  [[nodiscard]] virtual SpaceResult<void> delete_conversation_change_sets(const std::string& organisation_id,
                                                                          const std::string& conversation_id);
  [[nodiscard]] virtual SpaceResult<void> purge_workspace_sandbox(const std::string& organisation_id,
                                                                  const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> delete_space_code_runs(const std::string& organisation_id,
                                                                 const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> retire_space_environments(const std::string& organisation_id,
                                                                    const std::string& workspace_id);

  // --- records, collections, connections and connection values ---
  // Removes the space's collections (and "tasks"), their records and record sources.
  [[nodiscard]] virtual SpaceResult<void> purge_collections(const std::string& organisation_id,
                                                            const std::string& workspace_id);
  // Deletes every connection from or to the space; internal fault when one changed meanwhile.
  [[nodiscard]] virtual SpaceResult<void> purge_space_connections(const std::string& organisation_id,
                                                                  const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> purge_connection_values(const std::string& organisation_id,
                                                                  const std::string& workspace_id);
  [[nodiscard]] virtual SpaceResult<void> purge_github_webhooks(const std::string& organisation_id,
                                                                const std::string& workspace_id);

  // --- drives ---
  [[nodiscard]] virtual SpaceResult<std::vector<DriveMount>> list_mounts(const std::string& organisation_id);
  [[nodiscard]] virtual SpaceResult<void> remove_mount(const std::string& organisation_id, const DriveMount& mount);

  // --- files and images ---
  [[nodiscard]] virtual SpaceResult<void> purge_file(const store::FileRecord& file);
  [[nodiscard]] virtual SpaceResult<void> purge_folder_tree(const store::FolderRecord& folder);
  [[nodiscard]] virtual SpaceResult<void> purge_trash(const std::string& organisation_id,
                                                      const std::string& workspace_id);
  // Schedules the later deletion of an image its owner no longer uses; the outcome is not used.
  virtual void reclaim_image(ImageKind kind, const std::string& organisation_id, const store::ImageName& image);

  // --- conversations ---
  // False while the conversation is still answering.
  [[nodiscard]] virtual SpaceResult<bool> delete_conversation_for_purge(const store::ConversationRecord& conversation);
  [[nodiscard]] virtual SpaceResult<bool> conversation_readers_include(const store::ConversationRecord& conversation,
                                                                       const std::string& user_id);

  // --- e-mail ---
  // 503 "email_unavailable" when the installation cannot send e-mail.
  [[nodiscard]] virtual SpaceResult<void> ensure_email_available();
  [[nodiscard]] virtual SpaceResult<store::OutboxEvent> request_email(const std::optional<std::string>& actor,
                                                                      const std::string& organisation_id,
                                                                      const EmailRequest& request);

  // --- SCIM ---
  [[nodiscard]] virtual SpaceResult<std::optional<ScimState>> get_provisioning_state(const std::string& organisation_id,
                                                                                     const std::string& user_id);
  [[nodiscard]] virtual SpaceResult<bool> find_scim_user(const std::string& organisation_id, const std::string& user_id);
  // The grant changes of a new organisation role ("admin" or "member"), or 409 "managed_by_scim".
  [[nodiscard]] virtual SpaceResult<GrantPlan> reconcile_organisation_grants(const std::string& acting_user_id,
                                                                             const store::UserRecord& user,
                                                                             const std::string& role);
  [[nodiscard]] virtual SpaceResult<void> write_grant_changes(const std::string& acting_user_id,
                                                              const std::string& organisation_id,
                                                              std::span<const GrantChange> changes);
  [[nodiscard]] virtual SpaceResult<void> revert_grant_changes(const std::string& acting_user_id,
                                                               const std::string& organisation_id,
                                                               std::span<const GrantChange> changes);
};

}  // namespace ruk::domain
