// Asks and agent mutes in the memory store's state. Guarded by the store's lock.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/core/store/records/agent_mute_record.hpp"
#include "ruk/core/store/records/ask_records.hpp"

namespace ruk::store::memory {

struct AskState {
  std::map<std::pair<std::string, std::string>, AskRecord> asks;  // (organisation, ask)
  // (organisation, user, space, agent)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, AgentMuteRecord> mutes;
};

}  // namespace ruk::store::memory
