#include "ruk/core/store/memory/memory_bundle.hpp"

#include "ruk/core/store/memory/memory_app_approval_store.hpp"
#include "ruk/core/store/memory/memory_ask_store.hpp"
#include "ruk/core/store/memory/memory_channel_store.hpp"
#include "ruk/core/store/memory/memory_chat_mirror_store.hpp"
#include "ruk/core/store/memory/memory_chat_store.hpp"
#include "ruk/core/store/memory/memory_collection_store.hpp"
#include "ruk/core/store/memory/memory_connector_store.hpp"
#include "ruk/core/store/memory/memory_conversation_store.hpp"
#include "ruk/core/store/memory/memory_conversation_ux_store.hpp"
#include "ruk/core/store/memory/memory_file_store.hpp"
#include "ruk/core/store/memory/memory_flow_store.hpp"
#include "ruk/core/store/memory/memory_job_store.hpp"
#include "ruk/core/store/memory/memory_ledger_store.hpp"
#include "ruk/core/store/memory/memory_model_credential_store.hpp"
#include "ruk/core/store/memory/memory_organisation_store.hpp"
#include "ruk/core/store/memory/memory_outbox_store.hpp"
#include "ruk/core/store/memory/memory_package_store.hpp"
#include "ruk/core/store/memory/memory_people_store.hpp"
#include "ruk/core/store/memory/memory_presence_store.hpp"
#include "ruk/core/store/memory/memory_record_source_store.hpp"
#include "ruk/core/store/memory/memory_record_store.hpp"
#include "ruk/core/store/memory/memory_sandbox_environment_store.hpp"
#include "ruk/core/store/memory/memory_sandbox_store.hpp"
#include "ruk/core/store/memory/memory_scim_store.hpp"
#include "ruk/core/store/memory/memory_service_identity_store.hpp"
#include "ruk/core/store/memory/memory_sharing_store.hpp"
#include "ruk/core/store/memory/memory_sign_in_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/memory/memory_trigger_store.hpp"
#include "ruk/core/store/memory/memory_turn_store.hpp"
#include "ruk/core/store/memory/memory_vault_store.hpp"
#include "ruk/core/store/memory/memory_workspace_graph_store.hpp"
#include "ruk/core/store/memory/memory_workspace_store.hpp"

namespace ruk::store::memory {

namespace {

template <class View>
std::shared_ptr<View> view(const std::shared_ptr<MemoryStore>& store) {
  return std::make_shared<View>(store);
}

}  // namespace

Stores memory_bundle(const std::shared_ptr<MemoryStore>& store) {
  Stores s;
  s.organisation_store = view<MemoryOrganisationStore>(store);
  s.user_store = view<MemoryUserStore>(store);
  s.session_store = view<MemorySessionStore>(store);
  s.conversation_store = view<MemoryConversationStore>(store);
  s.conversation_ux_store = view<MemoryConversationUxStore>(store);
  s.login_attempt_store = view<MemoryLoginAttemptStore>(store);
  s.store_probe = view<MemoryStoreProbe>(store);
  s.outbox_store = view<MemoryOutboxStore>(store);
  s.processed_event_store = view<MemoryProcessedEventStore>(store);
  s.job_store = view<MemoryJobStore>(store);
  s.lease_store = view<MemoryLeaseStore>(store);
  s.login_flow_store = view<MemoryLoginFlowStore>(store);
  s.pending_email_store = view<MemoryPendingEmailStore>(store);
  s.cursor_store = view<MemoryCursorStore>(store);
  s.workspace_store = view<MemoryWorkspaceStore>(store);
  s.file_store = view<MemoryFileStore>(store);
  s.storage_usage_store = view<MemoryStorageUsageStore>(store);
  s.audit_store = view<MemoryAuditStore>(store);
  s.data_export_store = view<MemoryDataExportStore>(store);
  s.package_store = view<MemoryPackageStore>(store);
  s.sandbox_store = view<MemorySandboxStore>(store);
  s.sandbox_environment_store = view<MemorySandboxEnvironmentStore>(store);
  s.service_identity_store = view<MemoryServiceIdentityStore>(store);
  s.scim_store = view<MemoryScimStore>(store);
  s.trigger_store = view<MemoryTriggerStore>(store);
  s.flow_store = view<MemoryFlowStore>(store);
  s.vault_store = view<MemoryVaultStore>(store);
  s.sharing_store = view<MemorySharingStore>(store);
  s.ai_settings_store = view<MemoryAiSettingsStore>(store);
  s.app_approval_store = view<MemoryAppApprovalStore>(store);
  s.model_credential_store = view<MemoryModelCredentialStore>(store);
  s.connector_store = view<MemoryConnectorStore>(store);
  s.chat_store = view<MemoryChatStore>(store);
  s.people_store = view<MemoryPeopleStore>(store);
  s.release_gate_store = view<MemoryReleaseGateStore>(store);
  s.channel_store = view<MemoryChannelStore>(store);
  s.ask_store = view<MemoryAskStore>(store);
  s.chat_mirror_store = view<MemoryChatMirrorStore>(store);
  s.push_subscription_store = view<MemoryPushSubscriptionStore>(store);
  s.presence_store = view<MemoryPresenceStore>(store);
  s.turn_store = view<MemoryTurnStore>(store);
  s.workspace_graph_store = view<MemoryWorkspaceGraphStore>(store);
  s.collection_store = view<MemoryCollectionStore>(store);
  s.record_store = view<MemoryRecordStore>(store);
  s.record_source_store = view<MemoryRecordSourceStore>(store);
  return s;
}

}  // namespace ruk::store::memory
