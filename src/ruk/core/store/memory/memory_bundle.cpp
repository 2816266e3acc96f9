#include "ruk/core/store/memory/memory_bundle.hpp"

#include <type_traits>

#include "ruk/core/store/app_approval_store.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/collection_store.hpp"
#include "ruk/core/store/connector_store.hpp"
#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/memory/memory_ask_store.hpp"
#include "ruk/core/store/memory/memory_channel_store.hpp"
#include "ruk/core/store/memory/memory_chat_mirror_store.hpp"
#include "ruk/core/store/memory/memory_chat_store.hpp"
#include "ruk/core/store/memory/memory_conversation_store.hpp"
#include "ruk/core/store/memory/memory_conversation_ux_store.hpp"
#include "ruk/core/store/memory/memory_file_store.hpp"
#include "ruk/core/store/memory/memory_job_store.hpp"
#include "ruk/core/store/memory/memory_ledger_store.hpp"
#include "ruk/core/store/memory/memory_model_credential_store.hpp"
#include "ruk/core/store/memory/memory_organisation_store.hpp"
#include "ruk/core/store/memory/memory_outbox_store.hpp"
#include "ruk/core/store/memory/memory_people_store.hpp"
#include "ruk/core/store/memory/memory_presence_store.hpp"
#include "ruk/core/store/memory/memory_service_identity_store.hpp"
#include "ruk/core/store/memory/memory_sign_in_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/memory/memory_turn_store.hpp"
#include "ruk/core/store/memory/memory_vault_store.hpp"
#include "ruk/core/store/memory/memory_workspace_store.hpp"
#include "ruk/core/store/package_store.hpp"
#include "ruk/core/store/record_source_store.hpp"
#include "ruk/core/store/record_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"
#include "ruk/core/store/sandbox_store.hpp"
#include "ruk/core/store/scim_store.hpp"
#include "ruk/core/store/sharing_store.hpp"
#include "ruk/core/store/trigger_store.hpp"
#include "ruk/core/store/workspace_graph_store.hpp"

namespace ruk::store::memory {

namespace {

// A view of the store for an interface that has no operation yet.
template <class Interface>
class EmptyView final : public Interface {
 public:
  explicit EmptyView(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

 private:
  std::shared_ptr<MemoryStore> store_;
};

template <class View>
std::shared_ptr<View> view(const std::shared_ptr<MemoryStore>& store) {
  return std::make_shared<View>(store);
}

// An interface kept by another memory area: an empty view while it declares no operation, and no
// entry once it does, until that area's implementation takes its place.
template <class Interface>
std::shared_ptr<Interface> unbuilt(const std::shared_ptr<MemoryStore>& store) {
  if constexpr (std::is_abstract_v<Interface>)
    return nullptr;
  else
    return std::make_shared<EmptyView<Interface>>(store);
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
  s.package_store = unbuilt<PackageStore>(store);
  s.sandbox_store = unbuilt<SandboxStore>(store);
  s.sandbox_environment_store = unbuilt<SandboxEnvironmentStore>(store);
  s.service_identity_store = view<MemoryServiceIdentityStore>(store);
  s.scim_store = unbuilt<ScimStore>(store);
  s.trigger_store = unbuilt<TriggerStore>(store);
  s.flow_store = unbuilt<FlowStore>(store);
  s.vault_store = view<MemoryVaultStore>(store);
  s.sharing_store = unbuilt<SharingStore>(store);
  s.ai_settings_store = view<MemoryAiSettingsStore>(store);
  s.app_approval_store = unbuilt<AppApprovalStore>(store);
  s.model_credential_store = view<MemoryModelCredentialStore>(store);
  s.connector_store = unbuilt<ConnectorStore>(store);
  s.chat_store = view<MemoryChatStore>(store);
  s.people_store = view<MemoryPeopleStore>(store);
  s.release_gate_store = view<MemoryReleaseGateStore>(store);
  s.channel_store = view<MemoryChannelStore>(store);
  s.ask_store = view<MemoryAskStore>(store);
  s.chat_mirror_store = view<MemoryChatMirrorStore>(store);
  s.push_subscription_store = view<MemoryPushSubscriptionStore>(store);
  s.presence_store = view<MemoryPresenceStore>(store);
  s.turn_store = view<MemoryTurnStore>(store);
  s.workspace_graph_store = unbuilt<WorkspaceGraphStore>(store);
  s.collection_store = unbuilt<CollectionStore>(store);
  s.record_store = unbuilt<RecordStore>(store);
  s.record_source_store = unbuilt<RecordSourceStore>(store);
  return s;
}

}  // namespace ruk::store::memory
