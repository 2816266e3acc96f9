// Channels, their names, members and conversations in the memory store's state. Guarded by the
// store's lock.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/channel_records.hpp"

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

}  // namespace ruk::store::memory
