// The claim of a conversation by the run that may answer in it (at most one per conversation).
#pragma once

#include <optional>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct StoredClaim {
  std::string run_id;
  std::optional<std::string> client_message_id;
  Instant claimed_at;  // compared to the nanosecond by release_conversation_claim
  friend bool operator==(const StoredClaim&, const StoredClaim&) = default;
};
RUK_DESCRIBE_RECORD(StoredClaim, run_id, client_message_id, claimed_at);

}  // namespace ruk::store
