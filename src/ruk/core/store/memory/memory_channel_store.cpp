#include "ruk/core/store/memory/memory_channel_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/channel_state.hpp"
#include "ruk/core/store/memory/state/push_state.hpp"
#include "ruk/core/store/memory/text_keys.hpp"

namespace ruk::store::memory {

namespace {

using NameIndexKey = std::tuple<std::string, std::string, std::string>;

NameIndexKey name_index(const ChannelRecord& record, const std::string& name) {
  return {record.organisation_id, record.workspace_id, name_key(name)};
}

// Claims the name key for the record's channel; the holder's id when another channel has it.
std::optional<std::string> claim_channel_name(ChannelState& channels, const NameIndexKey& key, const std::string& id) {
  auto holder = channels.names.find(key);
  if (holder != channels.names.end() && holder->second != id) return holder->second;
  channels.names.insert_or_assign(key, id);
  return std::nullopt;
}

template <class Map>
auto find_copy(const Map& map, const typename Map::key_type& key) -> std::optional<typename Map::mapped_type> {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

MemoryChannelStore::MemoryChannelStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ChannelState>()) {}

MemoryPushSubscriptionStore::MemoryPushSubscriptionStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<PushState>()) {}

StoreResult<CreateChannelOutcome> MemoryChannelStore::create_channel(const ChannelRecord& record,
                                                                    std::span<const ChannelMemberRecord> members,
                                                                    std::span<const OutboxEvent> events) {
  const NameIndexKey key = name_index(record, record.name);
  return state_.locked([&](ChannelState& channels, LockedStore& lock) {
    if (channels.channels.contains(std::pair(record.organisation_id, record.id)))
      return CreateChannelOutcome{CreateChannelOutcome::Kind::kAlreadyExists, {}};
    if (auto holder = claim_channel_name(channels, key, record.id))
      return CreateChannelOutcome{CreateChannelOutcome::Kind::kNameTaken, *holder};
    channels.channels.insert_or_assign(std::pair(record.organisation_id, record.id), record);
    auto& filed = channels.members[std::pair(record.organisation_id, record.id)];
    for (const auto& member : members) filed.insert_or_assign(member.user_id, member);
    lock.append_outbox(events);
    return CreateChannelOutcome{CreateChannelOutcome::Kind::kCreated, {}};
  });
}

StoreResult<std::optional<ChannelRecord>> MemoryChannelStore::get_channel(const std::string& organisation_id,
                                                                          const std::string& channel_id) {
  return state_.locked([&](ChannelState& s) { return find_copy(s.channels, std::pair(organisation_id, channel_id)); });
}

StoreResult<std::vector<ChannelRecord>> MemoryChannelStore::list_channels(const std::string& organisation_id,
                                                                          const std::string& workspace_id) {
  return state_.locked([&](ChannelState& s) {
    std::vector<ChannelRecord> out;
    const auto& channels = s.channels;
    for (auto it = channels.lower_bound(std::pair(organisation_id, std::string()));
         it != channels.end() && it->first.first == organisation_id; ++it)
      if (it->second.workspace_id == workspace_id) out.push_back(it->second);
    return out;  // the key order is ascending channel id
  });
}

StoreResult<UpdateChannelOutcome> MemoryChannelStore::update_channel(const ChannelRecord& record,
                                                                    const std::string& previous_name,
                                                                    std::span<const OutboxEvent> events) {
  const NameIndexKey new_key = name_index(record, record.name);
  const NameIndexKey old_key = name_index(record, previous_name);
  return state_.locked([&](ChannelState& channels, LockedStore& lock) {
    if (new_key != old_key) {
      if (auto holder = claim_channel_name(channels, new_key, record.id))
        return UpdateChannelOutcome{UpdateChannelOutcome::Kind::kNameTaken, *holder};
      channels.names.erase(old_key);
    }
    channels.channels.insert_or_assign(std::pair(record.organisation_id, record.id), record);
    lock.append_outbox(events);
    return UpdateChannelOutcome{UpdateChannelOutcome::Kind::kUpdated, {}};
  });
}

StoreResult<void> MemoryChannelStore::delete_channel(const ChannelRecord& record, std::span<const OutboxEvent> events) {
  state_.locked([&](ChannelState& channels, LockedStore& lock) {
    channels.channels.erase(std::pair(record.organisation_id, record.id));
    // Every name the channel holds goes with it, whatever name the caller's copy carries: a name
    // left to a deleted channel could never be taken again.
    std::erase_if(channels.names, [&](const auto& item) {
      return std::get<0>(item.first) == record.organisation_id && item.second == record.id;
    });
    channels.members.erase(std::pair(record.organisation_id, record.id));
    std::erase_if(channels.conversations, [&](const auto& item) {
      return item.first.first == record.organisation_id && item.second.channel_id == record.id;
    });
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<ChannelMemberRecord>> MemoryChannelStore::list_channel_members(const std::string& organisation_id,
                                                                                       const std::string& channel_id) {
  return state_.locked([&](ChannelState& s) {
    std::vector<ChannelMemberRecord> out;
    if (auto found = s.members.find(std::pair(organisation_id, channel_id)); found != s.members.end())
      for (const auto& [user, member] : found->second) out.push_back(member);
    return out;
  });
}

StoreResult<std::optional<ChannelMemberRecord>> MemoryChannelStore::get_channel_member(
    const std::string& organisation_id, const std::string& channel_id, const std::string& user_id) {
  return state_.locked([&](ChannelState& s) -> std::optional<ChannelMemberRecord> {
    auto found = s.members.find(std::pair(organisation_id, channel_id));
    if (found == s.members.end()) return std::nullopt;
    return find_copy(found->second, user_id);
  });
}

StoreResult<void> MemoryChannelStore::put_channel_member(std::span<const ChannelMemberRecord> members,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](ChannelState& s, LockedStore& lock) {
    for (const auto& member : members)
      s.members[std::pair(member.organisation_id, member.channel_id)].insert_or_assign(member.user_id, member);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryChannelStore::remove_channel_member(const ChannelMemberRecord& member,
                                                            std::span<const OutboxEvent> events) {
  state_.locked([&](ChannelState& s, LockedStore& lock) {
    if (auto found = s.members.find(std::pair(member.organisation_id, member.channel_id));
        found != s.members.end())
      found->second.erase(member.user_id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<std::string>> MemoryChannelStore::list_user_channels(const std::string& organisation_id,
                                                                             const std::string& workspace_id,
                                                                             const std::string& user_id) {
  return state_.locked([&](ChannelState& s) {
    std::vector<std::string> ids;
    const auto& members = s.members;
    for (auto it = members.lower_bound(std::pair(organisation_id, std::string()));
         it != members.end() && it->first.first == organisation_id; ++it) {
      auto member = it->second.find(user_id);
      if (member != it->second.end() && member->second.workspace_id == workspace_id) ids.push_back(it->first.second);
    }
    return ids;
  });
}

StoreResult<void> MemoryChannelStore::touch_channel_conversation(const std::string& organisation_id,
                                                                 const std::string& channel_id,
                                                                 const std::string& conversation_id, Instant at,
                                                                 Ttl minimum_interval) {
  state_.locked([&](ChannelState& s) {
    auto [entry, inserted] =
        s.conversations.try_emplace(std::pair(organisation_id, conversation_id), ChannelConversation{channel_id, at});
    if (inserted) return;
    if (entry->second.channel_id != channel_id) {
      entry->second = ChannelConversation{channel_id, at};
    } else if (at > entry->second.last_message_at && at.since(entry->second.last_message_at) >= minimum_interval) {
      entry->second.last_message_at = at;
    }
  });
  return {};
}

StoreResult<void> MemoryChannelStore::remove_channel_conversation(const std::string& organisation_id,
                                                                  const std::string& conversation_id) {
  state_.locked([&](ChannelState& s) { s.conversations.erase(std::pair(organisation_id, conversation_id)); });
  return {};
}

StoreResult<Page<ConversationActivity>> MemoryChannelStore::list_channel_conversations(const std::string& organisation_id,
                                                                                       const std::string& channel_id,
                                                                                       const PageRequest& page) {
  auto items = state_.locked([&](ChannelState& s) {
    std::vector<ConversationActivity> out;
    const auto& conversations = s.conversations;
    for (auto it = conversations.lower_bound(std::pair(organisation_id, std::string()));
         it != conversations.end() && it->first.first == organisation_id; ++it)
      if (it->second.channel_id == channel_id) out.push_back(ConversationActivity{it->first.second, it->second.last_message_at});
    return out;
  });
  return activity_page(
      std::move(items), page, [](const ConversationActivity& a) { return a.last_message_at; },
      [](const ConversationActivity& a) -> const std::string& { return a.conversation_id; });
}

StoreResult<void> MemoryPushSubscriptionStore::put_push_subscription(const PushSubscriptionRecord& record) {
  state_.locked([&](PushState& s) {
    auto key = std::tuple(record.organisation_id, record.user_id, record.id);
    PushSubscriptionRecord copy = record;
    if (auto stored = s.subscriptions.find(key); stored != s.subscriptions.end())
      copy.created_at = stored->second.created_at;
    s.subscriptions.insert_or_assign(std::move(key), std::move(copy));
  });
  return {};
}

StoreResult<std::optional<PushSubscriptionRecord>> MemoryPushSubscriptionStore::put_push_subscription_within_limit(
    const PushSubscriptionRecord& record, std::size_t limit) {
  return state_.locked([&](PushState& s) -> std::optional<PushSubscriptionRecord> {
    auto key = std::tuple(record.organisation_id, record.user_id, record.id);
    PushSubscriptionRecord copy = record;
    if (auto stored = s.subscriptions.find(key); stored != s.subscriptions.end()) {
      copy.created_at = stored->second.created_at;
      copy.last_success_at = stored->second.last_success_at;
    } else {
      std::size_t held = 0;
      for (auto it = s.subscriptions.lower_bound(std::tuple(record.organisation_id, record.user_id, std::string()));
           it != s.subscriptions.end() && std::get<0>(it->first) == record.organisation_id &&
           std::get<1>(it->first) == record.user_id;
           ++it)
        ++held;
      if (held >= limit) return std::nullopt;
    }
    s.subscriptions.insert_or_assign(std::move(key), copy);
    return copy;
  });
}

StoreResult<std::vector<PushSubscriptionRecord>> MemoryPushSubscriptionStore::list_push_subscriptions(
    const std::string& organisation_id, const std::string& user_id) {
  return state_.locked([&](PushState& s) {
    std::vector<PushSubscriptionRecord> out;
    const auto& subs = s.subscriptions;
    for (auto it = subs.lower_bound(std::tuple(organisation_id, user_id, std::string()));
         it != subs.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == user_id; ++it)
      out.push_back(it->second);
    std::stable_sort(out.begin(), out.end(), [](const PushSubscriptionRecord& a, const PushSubscriptionRecord& b) {
      return a.created_at < b.created_at;  // equal times keep the key order, ascending id
    });
    return out;
  });
}

StoreResult<void> MemoryPushSubscriptionStore::update_push_subscription(const std::string& organisation_id,
                                                                        const std::string& user_id,
                                                                        const std::string& subscription_id,
                                                                        const std::optional<Instant>& last_success_at,
                                                                        std::uint32_t failures) {
  state_.locked([&](PushState& s) {
    auto found = s.subscriptions.find(std::tuple(organisation_id, user_id, subscription_id));
    if (found == s.subscriptions.end()) return;
    if (last_success_at) found->second.last_success_at = last_success_at;
    found->second.failures = failures;
  });
  return {};
}

StoreResult<bool> MemoryPushSubscriptionStore::delete_push_subscription(const std::string& organisation_id,
                                                                        const std::string& user_id,
                                                                        const std::string& subscription_id) {
  return state_.locked(
      [&](PushState& s) { return s.subscriptions.erase(std::tuple(organisation_id, user_id, subscription_id)) > 0; });
}

StoreResult<void> MemoryPushSubscriptionStore::delete_user_push_subscriptions(const std::string& organisation_id,
                                                                              const std::string& user_id) {
  state_.locked([&](PushState& s) {
    auto& subs = s.subscriptions;
    auto it = subs.lower_bound(std::tuple(organisation_id, user_id, std::string()));
    while (it != subs.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == user_id)
      it = subs.erase(it);
  });
  return {};
}

}  // namespace ruk::store::memory
