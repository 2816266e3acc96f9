// The memory store's chat integrations: installations, links, requests, bindings, their claims,
// platform user records, link cut-offs and inbound event marks. Safe from any thread (the store's
// mutex); none of its operations fails.
#pragma once

#include <memory>

#include "ruk/core/store/chat_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct ChatState;

class MemoryChatStore final : public ChatStore {
 public:
  explicit MemoryChatStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<PlatformWorkspaceClaim>> claim_platform_workspace(
      const std::string& key, const PlatformWorkspaceClaim& claim) override;
  StoreResult<void> release_platform_workspace(const std::string& key, const std::string& installation_id) override;
  StoreResult<std::optional<PlatformWorkspaceClaim>> get_platform_workspace_claim(const std::string& key) override;
  StoreResult<void> put_installation(const ChatInstallationRecord& record,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChatInstallationRecord>> update_installation(
      const std::string& organisation_id, const std::string& installation_id,
      const std::function<bool(ChatInstallationRecord&)>& change, std::span<const OutboxEvent> events) override;
  StoreResult<bool> set_teams_app_version(const std::string& organisation_id, const std::string& installation_id,
                                          const std::optional<std::string>& version,
                                          std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_installation(const ChatInstallationRecord& record,
                                        std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChatInstallationRecord>> get_installation_of_organisation(
      const std::string& organisation_id, const std::string& installation_id) override;
  StoreResult<std::vector<ChatInstallationRecord>> list_organisation_installations(
      const std::string& organisation_id) override;

  StoreResult<std::optional<PlatformUserClaim>> claim_platform_user(const std::string& key,
                                                                    const PlatformUserClaim& claim) override;
  StoreResult<void> release_platform_user(const std::string& key, const std::string& link_id) override;
  StoreResult<std::optional<PlatformUserClaim>> get_platform_user_claim(const std::string& key) override;
  StoreResult<void> put_user_link(const ChatLinkRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_user_link(const ChatLinkRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChatLinkRecord>> get_user_link(const std::string& organisation_id,
                                                           const std::string& link_id) override;
  StoreResult<std::vector<ChatLinkRecord>> list_user_links(const std::string& organisation_id) override;
  StoreResult<void> put_chat_request(const ChatRequestRecord& record) override;
  StoreResult<std::optional<ChatRequestRecord>> get_chat_request(const std::string& id) override;
  StoreResult<bool> mark_chat_request_used(const std::string& id) override;

  StoreResult<std::optional<PlatformChannelClaim>> claim_platform_channel(const std::string& key,
                                                                          const PlatformChannelClaim& claim) override;
  StoreResult<void> release_platform_channel(const std::string& key, const std::string& binding_id) override;
  StoreResult<std::optional<PlatformChannelClaim>> get_platform_channel_claim(const std::string& key) override;
  StoreResult<void> put_channel_binding(const ChatBindingRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_channel_binding(const ChatBindingRecord& record,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChatBindingRecord>> get_channel_binding(const std::string& organisation_id,
                                                                    const std::string& binding_id) override;
  StoreResult<std::vector<ChatBindingRecord>> list_channel_bindings(const std::string& organisation_id) override;
  StoreResult<PlatformThreadClaim> claim_platform_thread(const PlatformThreadClaim& claim) override;
  StoreResult<std::optional<PlatformThreadClaim>> get_platform_thread_claim(const std::string& key) override;

  StoreResult<void> put_platform_user_record(const ChatPlatformUserRecord& record) override;
  StoreResult<std::optional<ChatPlatformUserRecord>> get_platform_user_record(
      const std::string& installation_id, const std::string& platform_user_id) override;
  StoreResult<void> delete_platform_user_record(const std::string& installation_id,
                                                const std::string& platform_user_id) override;
  StoreResult<void> set_user_link_cutoff(const std::string& organisation_id, const std::string& user_id,
                                         Instant at) override;
  StoreResult<std::optional<Instant>> get_user_link_cutoff(const std::string& organisation_id,
                                                           const std::string& user_id) override;
  StoreResult<bool> record_inbound_event(const std::string& key) override;
  StoreResult<bool> has_inbound_event(const std::string& key) override;

 private:
  Area<ChatState> state_;
};

}  // namespace ruk::store::memory
