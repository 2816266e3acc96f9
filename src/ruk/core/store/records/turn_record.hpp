// The latest state of an agent's turn in a conversation: which job answers, when it was created and
// whether it finished. Value type; kept only in memory.
#pragma once

#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/job_record.hpp"

namespace ruk::store {

struct TurnRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string workspace_id;
  std::string job_id;
  std::optional<std::string> channel_id;  // present when the conversation belongs to a channel
  Instant created_at;                     // when the turn's job was created
  std::optional<Instant> finished_at;     // absent unless `status` is terminal
  JobStatus status = JobStatus::kQueued;
  friend bool operator==(const TurnRecord&, const TurnRecord&) = default;
};

}  // namespace ruk::store
