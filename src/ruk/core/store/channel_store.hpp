// Channels of spaces: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

class ChannelStore {
 public:
  virtual ~ChannelStore() = default;

  // kCreated, kNameTaken (with the holder) or kExists; nothing changes on a refusal.
  [[nodiscard]] virtual StoreResult<ChannelWriteOutcome> create_channel(const ChannelRecord& /*record*/,
                                                                std::span<const ChannelMemberRecord> /*members*/,
                                                                std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("create_channel"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<ChannelRecord>> get_channel(const std::string& /*organisation_id*/,
                                                                const std::string& /*channel_id*/) {
    return fail(unsupported_operation("get_channel"));
  }
  // By id, archived channels included.
  [[nodiscard]] virtual StoreResult<std::vector<ChannelRecord>> list_channels(const std::string& /*organisation_id*/,
                                                                const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("list_channels"));
  }
  // kUpdated or kNameTaken (with the holder).
  [[nodiscard]] virtual StoreResult<ChannelWriteOutcome> update_channel(const ChannelRecord& /*record*/,
                                                                const std::string& /*previous_name*/,
                                                                std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("update_channel"));
  }
  // The channel, its name, its members and its conversations; the events always.
  [[nodiscard]] virtual StoreResult<void> delete_channel(const ChannelRecord& /*record*/, std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_channel"));
  }
  // By user id.
  [[nodiscard]] virtual StoreResult<std::vector<ChannelMemberRecord>> list_channel_members(const std::string& /*organisation_id*/,
                                                                             const std::string& /*channel_id*/) {
    return fail(unsupported_operation("list_channel_members"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<ChannelMemberRecord>> get_channel_member(const std::string& /*organisation_id*/,
                                                                             const std::string& /*channel_id*/,
                                                                             const std::string& /*user_id*/) {
    return fail(unsupported_operation("get_channel_member"));
  }
  [[nodiscard]] virtual StoreResult<void> put_channel_members(std::span<const ChannelMemberRecord> /*members*/,
                                                         std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_channel_members"));
  }
  // The events always.
  [[nodiscard]] virtual StoreResult<void> remove_channel_member(const ChannelMemberRecord& /*member*/,
                                                           std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("remove_channel_member"));
  }
  // The ids of the user's channels in the space, ascending.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_user_channels(const std::string& /*organisation_id*/,
                                                                    const std::string& /*workspace_id*/,
                                                                    const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_user_channels"));
  }
  // Files the conversation under the channel; within one channel its time only moves forward, by at
  // least the interval.
  [[nodiscard]] virtual StoreResult<void> touch_channel_conversation(const std::string& /*organisation_id*/,
                                                                const std::string& /*channel_id*/,
                                                                const std::string& /*conversation_id*/, Instant /*at*/,
                                                                std::chrono::nanoseconds /*minimum_interval*/) {
    return fail(unsupported_operation("touch_channel_conversation"));
  }
  [[nodiscard]] virtual StoreResult<void> remove_channel_conversation(const std::string& /*organisation_id*/,
                                                                 const std::string& /*channel_id*/,
                                                                 const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("remove_channel_conversation"));
  }
  // The channel's conversations by latest activity, newest first.
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_channel_conversations(
      const std::string& organisation_id, const std::string& channel_id, const PageRequest& page) = 0;
};

}  // namespace ruk::store
