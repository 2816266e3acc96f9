// The agent turn records of the memory store's state. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "ruk/core/store/records/turn_record.hpp"

namespace ruk::store::memory {

// The version of the latest update seen for a conversation in a channel, with the record while
// that update was not terminal (none marks a finished turn).
struct ChannelTurn {
  std::int64_t version = 0;
  std::optional<TurnRecord> open;
};

struct TurnState {
  // (organisation, conversation) -> the latest record
  std::map<std::tuple<std::string, std::string>, TurnRecord> conversation_turns;
  // (organisation, channel, conversation) -> the latest update
  std::map<std::tuple<std::string, std::string, std::string>, ChannelTurn> channel_turns;
};

}  // namespace ruk::store::memory
