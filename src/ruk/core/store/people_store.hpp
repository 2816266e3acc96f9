// Conversation people, activity indexes and notifications: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// The activity lists are newest first and page with activity keys (activity_key.hpp).
class PeopleStore {
 public:
  virtual ~PeopleStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_member_entry(const ConversationMemberEntry& entry) = 0;
  [[nodiscard]] virtual StoreResult<Page<ConversationMemberEntry>> list_member_entries(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
      const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_workspace_conversations(
      const std::string& organisation_id, const std::string& workspace_id, const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<Page<MentionEntry>> list_user_mentions(const std::string& organisation_id,
                                                                           const std::string& user_id,
                                                                           const PageRequest& page) = 0;
  // Every conversation of the organisation, lowest id first; the position key is an id.
  [[nodiscard]] virtual StoreResult<Page<ConversationRecord>> list_organisation_conversations(
      const std::string& organisation_id, const PageRequest& page) = 0;
  // Replaces a notification with the same organisation, person and id.
  [[nodiscard]] virtual StoreResult<void> put_notification(const NotificationRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // None when expired (expires_at at or before now).
  [[nodiscard]] virtual StoreResult<std::optional<NotificationRecord>> get_notification(
      const std::string& organisation_id, const std::string& user_id, const std::string& notification_id) = 0;
  // Unexpired notifications, highest id first; the position key is a notification id.
  [[nodiscard]] virtual StoreResult<Page<NotificationRecord>> list_notifications(const std::string& organisation_id,
                                                                                 const std::string& user_id,
                                                                                 const PageRequest& page) = 0;
  // Expired or not.
  [[nodiscard]] virtual StoreResult<void> delete_user_notifications(const std::string& organisation_id,
                                                                    const std::string& user_id) = 0;
};

}  // namespace ruk::store
