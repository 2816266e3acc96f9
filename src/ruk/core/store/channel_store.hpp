// Channels of spaces, their members, and the activity index of the conversations filed under a
// channel: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

// Channel names are unique within a space by name key; a taken name or id is an outcome.
class ChannelStore {
 public:
  virtual ~ChannelStore() = default;

  [[nodiscard]] virtual StoreResult<CreateChannelOutcome> create_channel(
      const ChannelRecord& channel, std::span<const ChannelMemberRecord> members,
      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChannelRecord>> get_channel(const std::string& organisation_id,
                                                                              const std::string& channel_id) = 0;
  // By channel id, archived and platform-deleted channels included.
  [[nodiscard]] virtual StoreResult<std::vector<ChannelRecord>> list_channels(const std::string& organisation_id,
                                                                              const std::string& workspace_id) = 0;
  // Writes the whole record only while it is stored (kMissing otherwise) and, when
  // `expected_updated_at` is given, only while the stored `updated_at` is that instant (kChanged
  // otherwise): a read-modify-write that lost a race to another writer stores nothing.
  [[nodiscard]] virtual StoreResult<UpdateChannelOutcome> update_channel(
      const ChannelRecord& channel, const std::string& previous_name, std::span<const OutboxEvent> events,
      std::optional<Instant> expected_updated_at = std::nullopt) = 0;
  // With its members and activity rows.
  [[nodiscard]] virtual StoreResult<void> delete_channel(const ChannelRecord& channel,
                                                         std::span<const OutboxEvent> events) = 0;
  // By user id.
  [[nodiscard]] virtual StoreResult<std::vector<ChannelMemberRecord>> list_channel_members(
      const std::string& organisation_id, const std::string& channel_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ChannelMemberRecord>> get_channel_member(
      const std::string& organisation_id, const std::string& channel_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_channel_member(std::span<const ChannelMemberRecord> members,
                                                             std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_channel_member(const ChannelMemberRecord& member,
                                                                std::span<const OutboxEvent> events) = 0;
  // Channel ids of the user's memberships in the space, by id.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_user_channels(const std::string& organisation_id,
                                                                                const std::string& workspace_id,
                                                                                const std::string& user_id) = 0;
  // Files the conversation under the channel (moving it from another) and records its activity;
  // the time never moves back and moves forward only by at least `min_interval`.
  [[nodiscard]] virtual StoreResult<void> touch_channel_conversation(const std::string& organisation_id,
                                                                     const std::string& channel_id,
                                                                     const std::string& conversation_id, Instant at,
                                                                     Ttl min_interval) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_channel_conversation(const std::string& organisation_id,
                                                                      const std::string& conversation_id) = 0;
  // The channel's conversations by latest activity, newest first (activity keys).
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_channel_conversations(
      const std::string& organisation_id, const std::string& channel_id, const PageRequest& page) = 0;
};

}  // namespace ruk::store
