// Conversations, their stored messages and run claims in the memory store's state. Messages and
// claims are keyed by the conversation key "organisation/conversation". Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::store::memory {

struct ConversationState {
  std::map<std::string, std::map<std::string, ConversationRecord>> conversations;  // organisation -> id
  std::map<std::string, std::vector<StoredMessage>> messages;                      // append order
  std::map<std::string, StoredClaim> run_claims;
};

[[nodiscard]] inline std::string conversation_key(const std::string& organisation_id,
                                                  const std::string& conversation_id) {
  return organisation_id + "/" + conversation_id;
}

}  // namespace ruk::store::memory
