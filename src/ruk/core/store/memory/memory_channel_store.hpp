// The memory store's channels (unique name keys per space), their members and conversations, and
// push subscriptions. Safe from any thread (the store's mutex); nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"

namespace ruk::store::memory {

struct ChannelState;
struct PushState;

class MemoryChannelStore final : public ChannelStore {
 public:
  explicit MemoryChannelStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<CreateChannelOutcome> create_channel(const ChannelRecord& record,
                                                  std::span<const ChannelMemberRecord> members,
                                                  std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ChannelRecord>> get_channel(const std::string& organisation_id,
                                                        const std::string& channel_id) override;
  StoreResult<std::vector<ChannelRecord>> list_channels(const std::string& organisation_id,
                                                        const std::string& workspace_id) override;
  StoreResult<UpdateChannelOutcome> update_channel(const ChannelRecord& record, const std::string& previous_name,
                                                  std::span<const OutboxEvent> events) override;
  // Frees every name the channel holds, whatever name the given copy carries.
  StoreResult<void> delete_channel(const ChannelRecord& record, std::span<const OutboxEvent> events) override;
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
                                               Ttl minimum_interval) override;
  StoreResult<void> remove_channel_conversation(const std::string& organisation_id,
                                                const std::string& conversation_id) override;
  StoreResult<Page<ConversationActivity>> list_channel_conversations(const std::string& organisation_id,
                                                                     const std::string& channel_id,
                                                                     const PageRequest& page) override;

 private:
  Area<ChannelState> state_;
};

class MemoryPushSubscriptionStore final : public PushSubscriptionStore {
 public:
  explicit MemoryPushSubscriptionStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_push_subscription(const PushSubscriptionRecord& record) override;
  StoreResult<std::optional<PushSubscriptionRecord>> put_push_subscription_within_limit(
      const PushSubscriptionRecord& record, std::size_t limit) override;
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
  Area<PushState> state_;
};

}  // namespace ruk::store::memory
