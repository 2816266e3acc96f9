// The SQLite store: one connection under one lock, implementing the 27 store interfaces the Local
// organisation keeps in `ruk.sqlite3`. Every read runs its statement under the lock; every write
// runs in one "BEGIN IMMEDIATE" ... "COMMIT" transaction that is rolled back whole on any failure.
// Safe to call from any thread; operations run one after another and never wait on anything
// else while holding the lock.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/cursor_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/pending_email_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/sqlite/connection.hpp"
#include "ruk/core/store/storage_usage_store.hpp"
#include "ruk/core/store/store_probe.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/trigger_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::store::sqlite {

class SqliteStore final : public OrganisationStore,
                          public UserStore,
                          public SessionStore,
                          public ConversationStore,
                          public ConversationUxStore,
                          public LoginAttemptStore,
                          public StoreProbe,
                          public OutboxStore,
                          public ProcessedEventStore,
                          public JobStore,
                          public LeaseStore,
                          public LoginFlowStore,
                          public PendingEmailStore,
                          public CursorStore,
                          public WorkspaceStore,
                          public FileStore,
                          public StorageUsageStore,
                          public AuditStore,
                          public DataExportStore,
                          public ServiceIdentityStore,
                          public TriggerStore,
                          public FlowStore,
                          public PeopleStore,
                          public ChannelStore,
                          public AskStore,
                          public ChatMirrorStore,
                          public PushSubscriptionStore {
 public:
  // Takes a connection opened and migrated by open_local_database(). The clock gives "now" for expiry.
  SqliteStore(std::unique_ptr<Connection> conn, std::shared_ptr<const Clock> clock);

  // Deletes the expired rows of the eleven tables with an expiry in one transaction; answers how
  // many rows went.
  [[nodiscard]] StoreResult<std::uint64_t> sweep_expired_rows();

  // Runs `work` on the connection under the lock, without a transaction.
  template <class F>
  auto with_read(F&& work) -> decltype(work(std::declval<Connection&>())) {
    std::lock_guard lock(mutex_);
    return work(*conn_);
  }

  // Runs `work` under the lock inside "BEGIN IMMEDIATE" ... "COMMIT". An error from `work` or from
  // COMMIT, or an exception, rolls everything back; the connection stays usable.
  template <class F>
  auto with_write(F&& work) -> decltype(work(std::declval<Connection&>())) {
    std::lock_guard lock(mutex_);
    Connection& conn = *conn_;
    RUK_CHECK(conn.exec_script("BEGIN IMMEDIATE"));
    RollbackUnlessCommitted guard(conn);
    auto result = work(conn);
    if (!result) return result;
    RUK_CHECK(conn.exec_script("COMMIT"));
    guard.committed = true;
    return result;
  }

  [[nodiscard]] Instant now() const { return clock_->now(); }

  // ---- OrganisationStore ----
  StoreResult<void> create_organisation(const OrganisationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> create_organisation_with_owner(const OrganisationRecord& record, const UserRecord& owner,
                                                   std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<OrganisationRecord>> get_organisation(const std::string& id) override;
  StoreResult<std::optional<OrganisationRecord>> get_organisation_by_slug(const std::string& slug) override;
  StoreResult<std::optional<OrganisationRecord>> find_organisation_by_issuer(const std::string& issuer_org_id) override;
  StoreResult<Page<OrganisationRecord>> list_organisations(const PageRequest& page) override;
  StoreResult<void> update_organisation(const OrganisationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<bool> swap_login_config(const std::string& organisation_id, const LoginConfigRecord& expected,
                                      const LoginConfigRecord& replacement, Instant at,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> set_organisation_logo(const std::string& organisation_id, const std::optional<ImageName>& logo,
                                          Instant at, std::span<const OutboxEvent> events) override;
  StoreResult<void> set_app_approval(const std::string& organisation_id, AppApproval app_approval, Instant at,
                                     std::span<const OutboxEvent> events) override;

  // ---- UserStore ----
  StoreResult<void> create_user(const UserRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<UserRecord>> get_user(const std::string& organisation_id,
                                                  const std::string& user_id) override;
  StoreResult<std::optional<UserRecord>> find_user_by_email(const std::string& organisation_id,
                                                            const std::string& email_lower) override;
  StoreResult<Page<UserRecord>> list_users_after_email(const std::string& organisation_id, const PageRequest& page,
                                                       const std::optional<std::string>& search) override;
  StoreResult<void> update_user(const UserRecord& before, const UserRecord& after,
                                std::span<const OutboxEvent> events) override;
  StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) override;
  StoreResult<std::vector<UserRef>> find_users_by_identity(const UserIdentity& identity) override;
  StoreResult<void> delete_user(const UserRecord& record, std::span<const OutboxEvent> events) override;

  // ---- SessionStore ----
  StoreResult<void> create_session(const SessionRecord& record) override;
  StoreResult<bool> update_session_tokens(const SessionRecord& record) override;
  StoreResult<bool> reauthenticate_session(const std::string& token_hash, Instant at) override;
  StoreResult<std::optional<SessionRecord>> get_session(const std::string& token_hash) override;
  StoreResult<bool> mark_session_checked(const std::string& token_hash, Instant expected_checked_at,
                                         Instant new_checked_at) override;
  StoreResult<void> delete_session(const std::string& token_hash) override;
  StoreResult<bool> take_session(const std::string& token_hash, Instant expected_checked_at) override;
  StoreResult<void> delete_user_sessions(const std::string& organisation_id, const std::string& user_id,
                                         const std::optional<std::string>& keep_token_hash) override;
  StoreResult<std::vector<SessionRecord>> list_user_sessions(const std::string& organisation_id,
                                                             const std::string& user_id) override;

  // ---- ConversationStore ----
  StoreResult<void> put_conversation(const ConversationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ConversationRecord>> get_conversation(const std::string& organisation_id,
                                                                  const std::string& conversation_id) override;
  StoreResult<Page<ConversationRecord>> list_user_conversations(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& user_id,
                                                                const PageRequest& page) override;
  StoreResult<std::vector<ConversationRecord>> list_conversations_of_user(const std::string& organisation_id,
                                                                          const std::string& user_id) override;
  StoreResult<void> insert_conversation(const ConversationRecord& record) override;
  StoreResult<void> set_reply_state(const std::string& organisation_id, const std::string& conversation_id,
                                    const ReplyStats& stats) override;
  StoreResult<bool> clear_conversation_agent(const std::string& organisation_id, const std::string& conversation_id,
                                             const std::string& agent_id) override;
  StoreResult<void> append_message(const std::string& organisation_id, const std::string& conversation_id,
                                   const StoredMessage& message) override;
  StoreResult<std::optional<StoredMessage>> get_last_message(const std::string& organisation_id,
                                                             const std::string& conversation_id) override;
  StoreResult<std::vector<StoredMessage>> list_messages(const std::string& organisation_id,
                                                        const std::string& conversation_id) override;
  StoreResult<std::optional<StoredMessage>> get_message(const std::string& organisation_id,
                                                        const std::string& conversation_id, std::int64_t seq) override;
  StoreResult<std::vector<StoredMessage>> list_latest_messages(const std::string& organisation_id,
                                                               const std::string& conversation_id,
                                                               std::uint32_t limit) override;
  StoreResult<std::vector<StoredMessage>> list_first_messages(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              std::uint32_t limit) override;
  StoreResult<std::optional<StoredClaim>> claim_conversation_run(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const StoredClaim& claim) override;
  StoreResult<void> delete_conversation_run(const std::string& organisation_id, const std::string& conversation_id,
                                            const std::string& run_id) override;
  StoreResult<void> release_conversation_claim(const std::string& organisation_id,
                                               const std::string& conversation_id, const StoredClaim& claim) override;
  StoreResult<bool> renew_conversation_run(const std::string& organisation_id, const std::string& conversation_id,
                                           const std::string& run_id) override;

  // ---- ConversationUxStore ----
  StoreResult<QueueSnapshot> list_queued_messages(const std::string& organisation_id,
                                                  const std::string& conversation_id) override;
  StoreResult<void> enqueue_message(const QueuedMessageRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> update_queued_message(const QueuedMessageRecord& record,
                                                       std::int64_t expected_version,
                                                       std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> remove_queued_message(const std::string& organisation_id,
                                                       const std::string& conversation_id,
                                                       const std::string& message_id,
                                                       std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> reorder_queue(const std::string& organisation_id, const std::string& conversation_id,
                                               std::span<const QueueOrderEntry> entries,
                                               std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> mark_queued_message_started(const QueuedMessageRecord& record,
                                                             const std::string& run_id,
                                                             std::span<const OutboxEvent> events) override;
  StoreResult<void> set_queue_paused(const std::string& organisation_id, const std::string& conversation_id,
                                     const std::optional<QueuePauseReason>& reason,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ForkRecord>> list_forks(const std::string& organisation_id,
                                                  const std::string& conversation_id) override;
  StoreResult<void> apply_branch_change(const std::string& organisation_id, const std::string& conversation_id,
                                        const BranchChange& change, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<FeedbackRecord>> list_user_feedback(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const std::string& user_id) override;
  StoreResult<void> put_feedback(const std::string& organisation_id, const std::string& conversation_id,
                                 const FeedbackRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_feedback(const std::string& organisation_id, const std::string& conversation_id,
                                    const std::string& message_id, const std::string& user_id,
                                    std::span<const OutboxEvent> events) override;
  StoreResult<void> put_conversation_record(const ConversationRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ConversationSummary>> list_workspace_conversations_of_user(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id) override;
  StoreResult<void> delete_conversation(const ConversationRecord& record, std::span<const OutboxEvent> events) override;

  // ---- LoginAttemptStore ----
  StoreResult<std::uint32_t> record_login_attempt(const std::string& key, std::int64_t window_seconds,
                                                  Instant now) override;
  StoreResult<void> clear_login_attempts(const std::string& key) override;

  // ---- StoreProbe ----
  StoreResult<void> ping() override;

  // ---- OutboxStore ----
  StoreResult<void> append_outbox(std::span<const OutboxEvent> events) override;
  StoreResult<void> mark_outbox_published(const std::string& event_id, Ttl retention) override;
  StoreResult<OutboxPage> list_unpublished_outbox(std::int32_t shard, const std::optional<std::string>& after,
                                                  Instant created_before, std::uint64_t limit) override;

  // ---- ProcessedEventStore ----
  StoreResult<bool> is_event_processed(const std::string& consumer, const std::string& event_id) override;
  StoreResult<void> mark_event_processed(const std::string& consumer, const std::string& event_id,
                                         Ttl retention) override;

  // ---- JobStore ----
  StoreResult<std::optional<std::string>> create_job(const JobRecord& job, Ttl retention) override;
  StoreResult<void> mark_job_published(const std::string& job_id) override;
  StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant created_before, std::uint64_t limit) override;
  StoreResult<std::optional<JobRecord>> get_job(const std::string& job_id) override;
  StoreResult<std::optional<std::string>> find_job_by_key(const std::string& job_type,
                                                          const std::optional<std::string>& organisation_id,
                                                          const std::string& key) override;
  StoreResult<void> save_job(const JobRecord& job, Ttl retention) override;
  StoreResult<bool> start_job_attempt(const JobRecord& job, std::int64_t expected_attempts, Ttl retention) override;
  StoreResult<bool> update_owned_job(const JobRecord& job, const std::string& attempt_token,
                                     const std::optional<std::string>& run_token, Ttl retention) override;
  StoreResult<bool> bind_job_run(const JobRecord& job, Ttl retention) override;
  StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string& job_id) override;
  StoreResult<std::optional<std::string>> get_job_run_token(const std::string& job_id) override;
  StoreResult<void> request_job_cancel(const std::string& job_id, Ttl retention) override;
  StoreResult<std::vector<JobRecord>> list_jobs_for_resource(const std::string& resource_id,
                                                             std::uint64_t limit) override;
  StoreResult<std::vector<JobRecord>> list_jobs_by_creator(const std::string& organisation_id,
                                                           const std::string& created_by,
                                                           std::uint64_t limit) override;
  StoreResult<std::uint64_t> purge_finished_jobs(const CalendarDay& day) override;
  StoreResult<JobIdPage> list_job_ids_of_day(const CalendarDay& day, const std::optional<std::string>& after,
                                             std::uint64_t limit) override;
  StoreResult<std::vector<JobRecord>> list_unfinished_jobs() override;

  // ---- LeaseStore ----
  StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_lease(const std::string& name, const std::string& holder) override;

  // ---- LoginFlowStore ----
  StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) override;
  StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) override;
  StoreResult<void> delete_login_flow(const std::string& id_hash) override;
  StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) override;

  // ---- PendingEmailStore ----
  StoreResult<std::optional<std::string>> get_pending_email(const std::string& id) override;
  StoreResult<void> delete_pending_email(const std::string& id) override;

  // ---- CursorStore ----
  StoreResult<std::optional<std::string>> get_cursor(const std::string& name) override;
  StoreResult<void> set_cursor(const std::string& name, const std::string& cursor) override;

  // ---- WorkspaceStore ----
  StoreResult<void> create_workspace(const WorkspaceRecord& record, std::span<const WorkspaceMemberRecord> members,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceRecord>> get_workspace(const std::string& organisation_id,
                                                            const std::string& workspace_id) override;
  StoreResult<std::vector<WorkspaceRecord>> list_workspaces(const std::string& organisation_id) override;
  StoreResult<void> update_workspace(const WorkspaceRecord& record, const std::optional<std::string>& previous_name,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::string> ensure_default_workspace(const std::string& organisation_id,
                                                    const std::string& workspace_id) override;
  StoreResult<bool> mark_workspace_deleted(const WorkspaceRecord& record, std::uint64_t expected_revision,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<DeletedWorkspace>> list_deleted_workspaces() override;
  StoreResult<bool> restore_workspace(const WorkspaceRecord& record, const std::optional<Instant>& expected_purge_after,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_workspace(const WorkspaceRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceMemberRecord>> get_member(const std::string& organisation_id,
                                                               const std::string& workspace_id,
                                                               const std::string& user_id) override;
  StoreResult<Page<WorkspaceMemberRecord>> list_members(const std::string& organisation_id,
                                                        const std::string& workspace_id,
                                                        const PageRequest& page) override;
  StoreResult<std::uint32_t> count_members(const std::string& organisation_id,
                                           const std::string& workspace_id) override;
  StoreResult<std::uint32_t> count_user_members(const std::string& organisation_id,
                                                const std::string& workspace_id) override;
  StoreResult<std::vector<WorkspaceMemberRecord>> list_user_memberships(const std::string& organisation_id,
                                                                        const std::string& user_id) override;
  StoreResult<void> put_member(std::span<const WorkspaceMemberRecord> members, std::span<const OutboxEvent> events,
                               std::span<const AuditRecord> audit) override;
  StoreResult<void> remove_member(const std::string& organisation_id, const std::string& workspace_id,
                                  const std::string& user_id, std::span<const OutboxEvent> events) override;

  // ---- StorageUsageStore ----
  StoreResult<void> add_storage_usage(const std::string& organisation_id, const std::string& workspace_id,
                                      std::int64_t bytes_delta, std::int64_t versions_delta) override;
  StoreResult<std::vector<StorageUsageEntry>> list_storage_usage(const std::string& organisation_id) override;

  // ---- FileStore ----
  StoreResult<std::optional<FolderRecord>> get_folder(const std::string& organisation_id,
                                                      const std::string& workspace_id,
                                                      const std::string& folder_id) override;
  StoreResult<std::vector<std::string>> list_folder_ids(const std::string& organisation_id,
                                                        const std::string& workspace_id) override;
  StoreResult<std::vector<std::string>> list_file_ids(const std::string& organisation_id,
                                                      const std::string& workspace_id) override;
  StoreResult<std::optional<FileRecord>> get_file(const std::string& organisation_id, const std::string& workspace_id,
                                                  const std::string& file_id) override;
  StoreResult<std::vector<EntryRow>> list_children(const std::string& organisation_id, const std::string& workspace_id,
                                                   const std::string& parent_id,
                                                   const std::optional<ListingKey>& after,
                                                   std::uint64_t limit) override;
  StoreResult<std::vector<ListingKey>> list_entry_keys(const std::string& organisation_id,
                                                       const std::string& workspace_id, const std::string& query,
                                                       const std::optional<ListingKey>& after,
                                                       std::uint64_t limit) override;
  StoreResult<std::vector<SpaceFile>> find_entries_by_suffix(const std::string& organisation_id,
                                                             const std::optional<SpaceFile>& after,
                                                             std::uint64_t limit) override;
  StoreResult<std::vector<FileVersionRecord>> list_file_versions(const std::string& organisation_id,
                                                                 const std::string& file_id,
                                                                 const std::optional<std::int32_t>& before,
                                                                 std::uint64_t limit) override;
  StoreResult<std::optional<FileVersionRecord>> get_file_version(const std::string& organisation_id,
                                                                 const std::string& file_id,
                                                                 std::int32_t version) override;
  StoreResult<void> put_search_text(const std::string& organisation_id, const std::string& file_id,
                                    const std::string& version_id, const std::string& text) override;
  StoreResult<std::optional<std::string>> get_search_text(const std::string& organisation_id,
                                                          const std::string& file_id,
                                                          const std::string& version_id) override;
  StoreResult<void> delete_search_text(const std::string& organisation_id, const std::string& file_id,
                                       const std::optional<std::string>& version_id) override;
  StoreResult<std::vector<TrashRecord>> list_trash(const std::string& organisation_id, const std::string& workspace_id,
                                                   const std::optional<TrashPosition>& after,
                                                   std::uint64_t limit) override;
  StoreResult<std::vector<TrashDue>> list_trash_due(const CalendarDay& day) override;
  StoreResult<std::vector<PendingScan>> list_pending_scans() override;
  StoreResult<std::optional<std::pair<std::string, EntryKind>>> claim_name(const NameClaim& claim) override;
  StoreResult<void> release_name(const NameClaim& claim) override;
  StoreResult<bool> claim_version(const std::string& organisation_id, const std::string& file_id,
                                  std::int32_t version, const std::string& version_id) override;
  StoreResult<void> release_version(const std::string& organisation_id, const std::string& file_id,
                                    std::int32_t version, const std::string& version_id) override;
  StoreResult<void> apply_file_change(std::span<const FileChange> changes,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> put_pending_object(const PendingObject& object) override;
  StoreResult<void> delete_pending_object(const std::string& object_key) override;
  StoreResult<std::vector<PendingObject>> list_pending_objects(const CalendarDay& day) override;

  // ---- AuditStore ----
  StoreResult<void> append_audit(std::span<const AuditRecord> records) override;
  StoreResult<std::vector<AuditRecord>> list_audit(const std::string& organisation_id, const std::string& user_id,
                                                   std::uint64_t limit) override;

  // ---- DataExportStore ----
  StoreResult<void> put_data_export(const DataExportRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<DataExportRecord>> get_data_export(const std::string& organisation_id,
                                                               const std::string& export_id) override;
  StoreResult<Page<DataExportRecord>> list_my_data_exports(const std::string& organisation_id,
                                                           const std::string& requested_by,
                                                           const PageRequest& page) override;
  StoreResult<std::vector<DataExportRecord>> list_data_exports(const std::string& organisation_id) override;

  // ---- ServiceIdentityStore (not kept in the Local organisation) ----
  StoreResult<void> create_service_identity(const ServiceIdentityRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ServiceIdentityRecord>> get_service_identity(const std::string& organisation_id,
                                                                         const std::string& identity_id) override;
  StoreResult<std::vector<ServiceIdentityRecord>> list_service_identities(const std::string& organisation_id) override;
  StoreResult<bool> create_service_identity_within_limit(const ServiceIdentityRecord& record,
                                                         std::size_t max_identities,
                                                         std::span<const OutboxEvent> events) override;
  StoreResult<void> update_service_identity(const ServiceIdentityRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_service_identity(const ServiceIdentityRecord& record, std::span<const ApiKeyRecord> keys,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ApiKeyRecord>> find_key_by_hash(const std::string& key_id) override;
  StoreResult<std::vector<ApiKeyRecord>> list_keys(const std::string& organisation_id,
                                                   const std::string& identity_id) override;
  StoreResult<void> put_key(std::span<const ApiKeyRecord> keys, std::span<const OutboxEvent> events) override;
  StoreResult<bool> put_key_within_limit(const ApiKeyRecord& key, std::size_t max_keys,
                                         std::span<const OutboxEvent> events) override;
  StoreResult<bool> rotate_key(const ApiKeyRecord& new_key, const ApiKeyRecord& old_key,
                               std::span<const OutboxEvent> events) override;
  StoreResult<void> revoke_key(const ApiKeyRecord& key, std::span<const OutboxEvent> events) override;
  StoreResult<void> touch_key(const ApiKeyRecord& key, Instant at, const std::optional<std::string>& client_network,
                              std::span<const OutboxEvent> events) override;

  // ---- PeopleStore ----
  StoreResult<std::vector<ParticipantRecord>> list_participants(const std::string& organisation_id,
                                                                const std::string& conversation_id) override;
  StoreResult<std::optional<ParticipantRecord>> get_participant(const std::string& organisation_id,
                                                                const std::string& conversation_id,
                                                                const std::string& participant_key) override;
  StoreResult<void> put_participants(std::span<const ParticipantRecord> participants,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> add_missing_participants(
      std::span<const ParticipantRecord> participants) override;
  StoreResult<bool> update_participant_if_present(const std::string& organisation_id,
                                                  const std::string& conversation_id,
                                                  const std::string& participant_key, ParticipantState state,
                                                  Instant at, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<UserParticipation>> list_user_participations(const std::string& organisation_id,
                                                                       const std::string& user_id) override;
  StoreResult<std::optional<ConversationMemberEntry>> get_member_entry(const std::string& organisation_id,
                                                                       const std::string& workspace_id,
                                                                       const std::string& user_id,
                                                                       const std::string& conversation_id) override;
  StoreResult<void> put_workspace_conversation(const std::string& organisation_id, const std::string& workspace_id,
                                               const std::string& conversation_id, Instant last_message_at) override;
  StoreResult<TouchCounts> touch_workspace_conversation(const ConversationTouch& touch) override;
  StoreResult<bool> backfill_conversation(const std::string& organisation_id, const std::string& conversation_id,
                                          const ConversationBackfill& backfill) override;
  StoreResult<bool> message_at_seq_has_id(const std::string& organisation_id, const std::string& conversation_id,
                                          std::int64_t seq, const std::string& message_id) override;
  StoreResult<void> remove_user_participant(const ConversationRecord& conversation, const std::string& user_id,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> put_member_entry(const ConversationMemberEntry& entry) override;
  StoreResult<Page<ConversationMemberEntry>> list_member_entries(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& user_id,
                                                                 const PageRequest& page) override;
  StoreResult<Page<ConversationActivity>> list_workspace_conversations(const std::string& organisation_id,
                                                                       const std::string& workspace_id,
                                                                       const PageRequest& page) override;
  StoreResult<Page<MentionEntry>> list_user_mentions(const std::string& organisation_id, const std::string& user_id,
                                                     const PageRequest& page) override;
  StoreResult<Page<ConversationRecord>> list_organisation_conversations(const std::string& organisation_id,
                                                                        const PageRequest& page) override;
  StoreResult<void> put_notification(const NotificationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<NotificationRecord>> get_notification(const std::string& organisation_id,
                                                                  const std::string& user_id,
                                                                  const std::string& notification_id) override;
  StoreResult<void> delete_user_notifications(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<void> record_authored_message(const MessageIndexEntry& entry) override;
  StoreResult<std::vector<AuthoredMessage>> list_authored_messages(const std::string& organisation_id,
                                                                   const std::string& user_id) override;
  StoreResult<void> delete_user_message_indexes(const std::string& organisation_id,
                                                const std::string& user_id) override;
  StoreResult<void> delete_mentions(const std::string& organisation_id, std::span<const UserMention> mentions) override;
  StoreResult<void> delete_conversation_people(const ConversationRecord& conversation) override;
  StoreResult<std::vector<ReactionRecord>> list_reactions(const std::string& organisation_id,
                                                          const std::string& conversation_id) override;
  StoreResult<void> put_reaction(const ReactionRecord& reaction, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_reaction(const ReactionRecord& reaction, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<UserProfileRecord>> get_user_profile(const std::string& organisation_id,
                                                                 const std::string& user_id) override;
  StoreResult<void> put_user_profile(const UserProfileRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_user_profile(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::optional<AgentProfileRecord>> get_agent_profile(const std::string& organisation_id,
                                                                   const std::string& workspace_id,
                                                                   const std::string& agent_id) override;
  StoreResult<void> put_agent_profile(const AgentProfileRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceConversationSettingsRecord>> get_workspace_conversation_settings(
      const std::string& organisation_id, const std::string& workspace_id) override;
  StoreResult<void> purge_workspace_profiles(const std::string& organisation_id,
                                             const std::string& workspace_id) override;
  StoreResult<void> put_workspace_conversation_settings(const WorkspaceConversationSettingsRecord& record,
                                                        std::span<const OutboxEvent> events) override;
  StoreResult<Page<NotificationRecord>> list_notifications(const std::string& organisation_id,
                                                           const std::string& user_id,
                                                           const PageRequest& page) override;

  // ---- ChannelStore ----
  StoreResult<CreateChannelOutcome> create_channel(const ChannelRecord& channel,
                                                   std::span<const ChannelMemberRecord> members,
                                                   std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChannelRecord>> get_channel(const std::string& organisation_id,
                                                        const std::string& channel_id) override;
  StoreResult<std::vector<ChannelRecord>> list_channels(const std::string& organisation_id,
                                                        const std::string& workspace_id) override;
  StoreResult<UpdateChannelOutcome> update_channel(const ChannelRecord& channel, const std::string& previous_name,
                                                   std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_channel(const ChannelRecord& channel, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ChannelMemberRecord>> list_channel_members(const std::string& organisation_id,
                                                                     const std::string& channel_id) override;
  StoreResult<std::optional<ChannelMemberRecord>> get_channel_member(const std::string& organisation_id,
                                                                     const std::string& channel_id,
                                                                     const std::string& user_id) override;
  StoreResult<void> put_channel_member(std::span<const ChannelMemberRecord> members,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<void> remove_channel_member(const ChannelMemberRecord& member,
                                          std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> list_user_channels(const std::string& organisation_id,
                                                           const std::string& workspace_id,
                                                           const std::string& user_id) override;
  StoreResult<void> touch_channel_conversation(const std::string& organisation_id, const std::string& channel_id,
                                               const std::string& conversation_id, Instant at,
                                               Ttl min_interval) override;
  StoreResult<void> remove_channel_conversation(const std::string& organisation_id,
                                                const std::string& conversation_id) override;
  StoreResult<Page<ConversationActivity>> list_channel_conversations(const std::string& organisation_id,
                                                                     const std::string& channel_id,
                                                                     const PageRequest& page) override;

  // ---- AskStore ----
  StoreResult<void> put_ask(const AskRecord& ask, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<AskRecord>> get_ask(const std::string& organisation_id,
                                                const std::string& ask_id) override;
  StoreResult<bool> transition_ask(const AskRecord& ask, AskStatus expected_status,
                                   std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<AskRecord>> list_person_asks(const std::string& organisation_id,
                                                       const std::string& user_id) override;
  StoreResult<std::vector<AskRecord>> list_agent_asks_since(const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            const std::string& agent_id, Instant since) override;
  StoreResult<void> delete_ask(const AskRecord& ask) override;
  StoreResult<void> mute_agent(const AgentMuteRecord& mute, std::span<const OutboxEvent> events) override;
  StoreResult<void> unmute_agent(const std::string& organisation_id, const std::string& user_id,
                                 const std::string& workspace_id, const std::string& agent_id,
                                 std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<AgentMuteRecord>> list_mutes(const std::string& organisation_id,
                                                       const std::string& user_id) override;

  // ---- ChatMirrorStore ----
  StoreResult<void> put_mirror_message(const MirrorMessageRecord& record) override;
  StoreResult<std::optional<MirrorMessageRecord>> get_mirror_message(const std::string& platform_message_key) override;
  StoreResult<std::optional<MirrorMessageRecord>> find_mirror_message(const std::string& organisation_id,
                                                                      const std::string& conversation_id,
                                                                      const std::string& message_id) override;
  StoreResult<MirrorUpdateOutcome> update_mirror_message(const std::string& platform_message_key, Instant platform_at,
                                                         bool deleted) override;
  StoreResult<void> put_mirror_thread(const MirrorThreadRecord& record) override;
  StoreResult<std::optional<MirrorThreadRecord>> get_mirror_thread(const std::string& organisation_id,
                                                                   const std::string& conversation_id) override;
  StoreResult<void> delete_mirror_thread(const std::string& organisation_id,
                                         const std::string& conversation_id) override;
  StoreResult<void> put_platform_member(const PlatformMemberRecord& record) override;
  StoreResult<void> delete_platform_member(const std::string& organisation_id, const std::string& binding_id,
                                           const std::string& platform_user_id) override;
  StoreResult<std::optional<PlatformMemberRecord>> get_platform_member(const std::string& organisation_id,
                                                                       const std::string& binding_id,
                                                                       const std::string& platform_user_id) override;
  StoreResult<std::vector<PlatformMemberRecord>> list_platform_members(const std::string& organisation_id,
                                                                       const std::string& binding_id) override;
  StoreResult<void> delete_binding_members(const std::string& organisation_id, const std::string& binding_id) override;
  StoreResult<void> hide_mirror_message(const std::string& organisation_id, const std::string& conversation_id,
                                        const std::string& platform_message_key,
                                        const std::string& platform_user_id) override;
  StoreResult<std::uint32_t> count_hidden_messages(const std::string& organisation_id,
                                                   const std::string& conversation_id) override;
  StoreResult<bool> record_mirror_prompt(const std::string& thread_key, const std::string& platform_user_id) override;
  StoreResult<void> put_placeholder(const PlaceholderRecord& record, std::span<const OutboxEvent> events) override;

  StoreResult<std::optional<PlaceholderRecord>> get_placeholder(const std::string& organisation_id,
                                                                const std::string& placeholder_id) override;
  StoreResult<void> put_placeholder_message(const std::string& organisation_id, const std::string& placeholder_id,
                                            const MessageRef& message) override;
  StoreResult<void> remove_placeholder_message(const std::string& organisation_id, const std::string& placeholder_id,
                                               const MessageRef& message) override;
  StoreResult<PlaceholderErasure> ensure_placeholder_erasure(const std::string& organisation_id,
                                                             const std::string& placeholder_id,
                                                             const PlaceholderErasure& candidate) override;
  StoreResult<void> record_placeholder_erasure(const std::string& organisation_id, const std::string& placeholder_id,
                                               const PlaceholderErasure& erasure,
                                               std::span<const MessageRef> erased) override;
  StoreResult<std::optional<PlaceholderErasure>> get_placeholder_erasure(const std::string& organisation_id,
                                                                         const std::string& placeholder_id) override;
  StoreResult<void> delete_placeholder_erasure(const std::string& organisation_id, const std::string& placeholder_id,
                                               std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<MessageRef>> list_placeholder_messages(const std::string& organisation_id,
                                                                 const std::string& placeholder_id) override;
  StoreResult<std::optional<Instant>> get_placeholder_message_indexed_at(const std::string& organisation_id,
                                                                         const std::string& placeholder_id,
                                                                         const MessageRef& message) override;
  StoreResult<std::vector<PlaceholderMessage>> list_conversation_placeholder_messages(
      const std::string& organisation_id, const std::string& conversation_id) override;
  StoreResult<void> delete_placeholder(const std::string& organisation_id, const std::string& placeholder_id,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<bool> acquire_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                              const std::string& holder, Ttl ttl) override;
  StoreResult<bool> renew_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                            const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_placeholder_lease(const std::string& organisation_id, const std::string& conversation_id,
                                              const std::string& holder) override;
  StoreResult<void> add_user_placeholder(const std::string& organisation_id, const std::string& user_id,
                                         const std::string& placeholder_id) override;
  StoreResult<std::vector<std::string>> list_user_placeholders(const std::string& organisation_id,
                                                               const std::string& user_id) override;
  StoreResult<void> remove_user_placeholder(const std::string& organisation_id, const std::string& user_id,
                                            const std::string& placeholder_id) override;

  // ---- PushSubscriptionStore ----
  StoreResult<void> put_push_subscription(const PushSubscriptionRecord& record) override;
  StoreResult<std::vector<PushSubscriptionRecord>> list_push_subscriptions(const std::string& organisation_id,
                                                                           const std::string& user_id) override;
  StoreResult<void> update_push_subscription(const std::string& organisation_id, const std::string& user_id,
                                             const std::string& subscription_id,
                                             const std::optional<Instant>& last_success_at,
                                             std::uint32_t failures) override;
  StoreResult<bool> delete_push_subscription(const std::string& organisation_id, const std::string& user_id,
                                             const std::string& subscription_id) override;
  StoreResult<void> delete_user_push_subscriptions(const std::string& organisation_id,
                                                   const std::string& user_id) override;

 private:
  struct RollbackUnlessCommitted {
    explicit RollbackUnlessCommitted(Connection& c) : conn(c) {}
    ~RollbackUnlessCommitted() {
      if (!committed) conn.rollback_quietly();
    }
    RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
    RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;
    Connection& conn;
    bool committed = false;
  };

  [[nodiscard]] Page<ConversationActivity> activity_page(std::vector<ConversationActivity> rows,
                                                         std::uint32_t limit) const;

  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;  // used only under mutex_
  std::shared_ptr<const Clock> clock_;
};

// Fills the 27 places of the bundle that the SQLite store serves with views of one store.
void assign_sqlite_stores(Stores& stores, const std::shared_ptr<SqliteStore>& store);

}  // namespace ruk::store::sqlite
