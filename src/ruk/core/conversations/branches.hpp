// Branches: editing or regenerating an agent's reply, or selecting another version, replaces the
// tail of a conversation with another version. This part reads the messages with their fork
// records and writes a new current version with its events and the conversation record.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/conversation_state.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::conversations {

struct ConversationServices;

struct MessagesAndForks {
  std::vector<store::StoredMessage> messages;  // in seq order
  std::vector<store::ForkRecord> forks;        // by fork_seq, then variant
};

[[nodiscard]] ConversationResult<MessagesAndForks> load_messages_and_forks(const ConversationServices& services,
                                                                           const std::string& organisation_id,
                                                                           const std::string& conversation_id);

enum class BranchKind : std::uint8_t { kEdit, kRegenerate, kSelect };

// What the "conversation.branched" event announces.
struct BranchEvent {
  std::string message_id;
  BranchKind kind = BranchKind::kEdit;
  std::uint32_t variant = 0;
  std::uint32_t variant_count = 0;
  std::string run_id;
};

// Writes the fork change (its put_messages are the new tail's rows) with the branch event and a
// posted event per readable new row in one store write, then the record: message_count = the new
// rows plus `kept_before` (the messages before the fork point), the stored fields merged in, the
// reply summary recounted.
[[nodiscard]] ConversationResult<void> store_branch_version(const ConversationServices& services,
                                                            store::ConversationRecord& conversation,
                                                            store::BranchChange change, const BranchEvent& event,
                                                            std::int64_t kept_before);

}  // namespace ruk::conversations
