// Chat-platform installations, user links, requests, bindings, their claims and inbound event
// marks: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// Claims on workspace, user and channel keys: a claim succeeds (none) when the key is free or held
// by the same holder (then the value is replaced), else answers the holder's claim and stores
// nothing; a release by another holder changes nothing. Thread claims go to the first writer.
// Lists ascend by id, byte by byte.
class ChatStore {
 public:
  virtual ~ChatStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<PlatformWorkspaceClaim>> claim_platform_workspace(
      const std::string& key, const PlatformWorkspaceClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<void> release_platform_workspace(const std::string& key,
                                                                     const std::string& installation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<PlatformWorkspaceClaim>> get_platform_workspace_claim(
      const std::string& key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_installation(const ChatInstallationRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // Runs `change` on a copy inside the store's critical section (it must not call the store);
  // when it answers true the copy is stored with updated_at = now and the events recorded.
  // Answers the copy as `change` left it, or none for an unknown installation.
  [[nodiscard]] virtual StoreResult<std::optional<ChatInstallationRecord>> update_installation(
      const std::string& organisation_id, const std::string& installation_id,
      const std::function<bool(ChatInstallationRecord&)>& change, std::span<const OutboxEvent> events) = 0;
  // Records the events in every case; a version given replaces the stored one (none changes
  // nothing). False for an unknown installation.
  [[nodiscard]] virtual StoreResult<bool> set_teams_app_version(const std::string& organisation_id,
                                                                const std::string& installation_id,
                                                                const std::optional<std::string>& version,
                                                                std::span<const OutboxEvent> events) = 0;
  // Removes the installation and the workspace claim it holds.
  [[nodiscard]] virtual StoreResult<void> delete_installation(const ChatInstallationRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChatInstallationRecord>> get_installation_of_organisation(
      const std::string& organisation_id, const std::string& installation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<ChatInstallationRecord>> list_organisation_installations(
      const std::string& organisation_id) = 0;

  [[nodiscard]] virtual StoreResult<std::optional<PlatformUserClaim>> claim_platform_user(
      const std::string& key, const PlatformUserClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<void> release_platform_user(const std::string& key,
                                                                const std::string& link_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<PlatformUserClaim>> get_platform_user_claim(
      const std::string& key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_user_link(const ChatLinkRecord& record,
                                                        std::span<const OutboxEvent> events) = 0;
  // Removes the link and the platform-user claim it holds.
  [[nodiscard]] virtual StoreResult<void> delete_user_link(const ChatLinkRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChatLinkRecord>> get_user_link(const std::string& organisation_id,
                                                                                 const std::string& link_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<ChatLinkRecord>> list_user_links(
      const std::string& organisation_id) = 0;
  // The user's links among list_user_links, in its order; one definition for every store.
  [[nodiscard]] StoreResult<std::vector<ChatLinkRecord>> list_links_of_user(const std::string& organisation_id,
                                                                          const std::string& user_id) {
    auto links = list_user_links(organisation_id);
    if (!links) return links;
    std::erase_if(*links, [&](const ChatLinkRecord& link) { return link.user_id != user_id; });
    return links;
  }
  [[nodiscard]] virtual StoreResult<void> put_chat_request(const ChatRequestRecord& record) = 0;
  // `used` reads true once the request was marked, whatever was put since.
  [[nodiscard]] virtual StoreResult<std::optional<ChatRequestRecord>> get_chat_request(const std::string& id) = 0;
  // True for exactly one caller of a stored request; false for an unknown one.
  [[nodiscard]] virtual StoreResult<bool> mark_chat_request_used(const std::string& id) = 0;

  [[nodiscard]] virtual StoreResult<std::optional<PlatformChannelClaim>> claim_platform_channel(
      const std::string& key, const PlatformChannelClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<void> release_platform_channel(const std::string& key,
                                                                   const std::string& binding_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<PlatformChannelClaim>> get_platform_channel_claim(
      const std::string& key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_channel_binding(const ChatBindingRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
  // Removes the binding and the channel claim it holds.
  [[nodiscard]] virtual StoreResult<void> delete_channel_binding(const ChatBindingRecord& record,
                                                                 std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChatBindingRecord>> get_channel_binding(
      const std::string& organisation_id, const std::string& binding_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<ChatBindingRecord>> list_channel_bindings(
      const std::string& organisation_id) = 0;
  // The claim stored under the thread key afterwards: the given one when the key was free.
  [[nodiscard]] virtual StoreResult<PlatformThreadClaim> claim_platform_thread(const PlatformThreadClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<PlatformThreadClaim>> get_platform_thread_claim(
      const std::string& key) = 0;

  [[nodiscard]] virtual StoreResult<void> put_platform_user_record(const ChatPlatformUserRecord& record) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChatPlatformUserRecord>> get_platform_user_record(
      const std::string& installation_id, const std::string& platform_user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_platform_user_record(const std::string& installation_id,
                                                                      const std::string& platform_user_id) = 0;
  // Links made at or before the cut-off count as void; the store only keeps the instant.
  [[nodiscard]] virtual StoreResult<void> set_user_link_cutoff(const std::string& organisation_id,
                                                               const std::string& user_id, Instant at) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<Instant>> get_user_link_cutoff(const std::string& organisation_id,
                                                                                 const std::string& user_id) = 0;
  // True when the key was new (exactly one of concurrent callers).
  [[nodiscard]] virtual StoreResult<bool> record_inbound_event(const std::string& key) = 0;
  [[nodiscard]] virtual StoreResult<bool> has_inbound_event(const std::string& key) = 0;
};

}  // namespace ruk::store
