// Channels, their names, members and conversations; asks and agent mutes; push subscriptions.
// Part of the memory store's state, guarded by its mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/ask_records.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"

namespace ruk::store::memory {

struct ChannelConversation {
  std::string channel_id;
  Instant last_message_at;
};

struct ChannelState {
  std::map<std::pair<std::string, std::string>, ChannelRecord> channels;  // (organisation, channel)
  // (organisation, space, name key) -> channel id
  std::map<std::tuple<std::string, std::string, std::string>, std::string> names;
  // (organisation, channel) -> user id -> member
  std::map<std::pair<std::string, std::string>, std::map<std::string, ChannelMemberRecord>> members;
  std::map<std::pair<std::string, std::string>, ChannelConversation> conversations;  // (organisation, conversation)
};

struct AskState {
  std::map<std::pair<std::string, std::string>, AskRecord> asks;  // (organisation, ask)
  // (organisation, user, space, agent)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, AgentMuteRecord> mutes;
};

struct PushState {
  // (organisation, user, subscription)
  std::map<std::tuple<std::string, std::string, std::string>, PushSubscriptionRecord> subscriptions;
};

}  // namespace ruk::store::memory
