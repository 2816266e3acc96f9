// The bundle of store interfaces every handler and domain operation reaches storage through, one
// per area in a fixed order. Built once at start; the pointers may come from different stores
// (the Local organisation takes some from SQLite and the rest from memory).
// Copying the bundle shares the stores; the stores themselves are safe from any thread.
#pragma once

#include <memory>

namespace ruk::store {

class OrganisationStore;
class UserStore;
class SessionStore;
class ConversationStore;
class ConversationUxStore;
class LoginAttemptStore;
class StoreProbe;
class OutboxStore;
class ProcessedEventStore;
class JobStore;
class LeaseStore;
class LoginFlowStore;
class PendingEmailStore;
class CursorStore;
class WorkspaceStore;
class FileStore;
class StorageUsageStore;
class AuditStore;
class DataExportStore;
class PackageStore;
class SandboxStore;
class SandboxEnvironmentStore;
class ServiceIdentityStore;
class ScimStore;
class TriggerStore;
class FlowStore;
class VaultStore;
class SharingStore;
class AiSettingsStore;
class AppApprovalStore;
class ModelCredentialStore;
class ConnectorStore;
class ChatStore;
class PeopleStore;
class ReleaseGateStore;
class ChannelStore;
class AskStore;
class ChatMirrorStore;
class PushSubscriptionStore;
class PresenceStore;
class TurnStore;
class WorkspaceGraphStore;
class CollectionStore;
class RecordStore;
class RecordSourceStore;

struct Stores {
  std::shared_ptr<OrganisationStore> organisation_store;
  std::shared_ptr<UserStore> user_store;
  std::shared_ptr<SessionStore> session_store;
  std::shared_ptr<ConversationStore> conversation_store;
  std::shared_ptr<ConversationUxStore> conversation_ux_store;
  std::shared_ptr<LoginAttemptStore> login_attempt_store;
  std::shared_ptr<StoreProbe> store_probe;
  std::shared_ptr<OutboxStore> outbox_store;
  std::shared_ptr<ProcessedEventStore> processed_event_store;
  std::shared_ptr<JobStore> job_store;
  std::shared_ptr<LeaseStore> lease_store;
  std::shared_ptr<LoginFlowStore> login_flow_store;
  std::shared_ptr<PendingEmailStore> pending_email_store;
  std::shared_ptr<CursorStore> cursor_store;
  std::shared_ptr<WorkspaceStore> workspace_store;
  std::shared_ptr<FileStore> file_store;
  std::shared_ptr<StorageUsageStore> storage_usage_store;
  std::shared_ptr<AuditStore> audit_store;
  std::shared_ptr<DataExportStore> data_export_store;
  std::shared_ptr<PackageStore> package_store;
  std::shared_ptr<SandboxStore> sandbox_store;
  std::shared_ptr<SandboxEnvironmentStore> sandbox_environment_store;
  std::shared_ptr<ServiceIdentityStore> service_identity_store;
  std::shared_ptr<ScimStore> scim_store;
  std::shared_ptr<TriggerStore> trigger_store;
  std::shared_ptr<FlowStore> flow_store;
  std::shared_ptr<VaultStore> vault_store;
  std::shared_ptr<SharingStore> sharing_store;
  std::shared_ptr<AiSettingsStore> ai_settings_store;
  std::shared_ptr<AppApprovalStore> app_approval_store;
  std::shared_ptr<ModelCredentialStore> model_credential_store;
  std::shared_ptr<ConnectorStore> connector_store;
  std::shared_ptr<ChatStore> chat_store;
  std::shared_ptr<PeopleStore> people_store;
  std::shared_ptr<ReleaseGateStore> release_gate_store;
  std::shared_ptr<ChannelStore> channel_store;
  std::shared_ptr<AskStore> ask_store;
  std::shared_ptr<ChatMirrorStore> chat_mirror_store;
  std::shared_ptr<PushSubscriptionStore> push_subscription_store;
  std::shared_ptr<PresenceStore> presence_store;
  std::shared_ptr<TurnStore> turn_store;
  std::shared_ptr<WorkspaceGraphStore> workspace_graph_store;
  std::shared_ptr<CollectionStore> collection_store;
  std::shared_ptr<RecordStore> record_store;
  std::shared_ptr<RecordSourceStore> record_source_store;
};

}  // namespace ruk::store
