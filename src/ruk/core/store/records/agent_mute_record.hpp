// A person's mute of one agent of a space: that agent may no longer ask them. A value, stored as
// a JSON body.
#pragma once

#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

// A person's choice that one agent of a space may no longer ask them; it lasts until removed.
struct AgentMuteRecord {
  std::string organisation_id;
  std::string user_id;
  std::string workspace_id;
  std::string agent_id;
  Instant muted_at;
  friend bool operator==(const AgentMuteRecord&, const AgentMuteRecord&) = default;
};
RUK_DESCRIBE_RECORD(AgentMuteRecord, organisation_id, user_id, workspace_id, agent_id, muted_at);

}  // namespace ruk::store
