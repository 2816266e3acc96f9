// The space rules for conversation people: everyone a conversation, channel or mention names by
// key must belong to the conversation's space (members who can act, agents the space enables), and
// a space's conversation settings with their defaults. Checks write nothing. Safe from any thread.
#pragma once

#include <span>
#include <string>

#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/profile_records.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Stops at the first key that fails: 422 "validation_failed" (not a key), "agent_not_enabled" or
// "not_a_workspace_member". The space's agent setup is read once, at the first agent other than "ruk".
[[nodiscard]] ConversationResult<void> check_participants_in_space(const ConversationServices& services,
                                                                   const std::string& organisation_id,
                                                                   const std::string& space_id,
                                                                   std::span<const std::string> keys);

// The stored settings, or the defaults (never written) with `updated_at` now.
[[nodiscard]] ConversationResult<store::WorkspaceConversationSettingsRecord> load_space_conversation_settings(
    const ConversationServices& services, const std::string& organisation_id, const std::string& space_id);

}  // namespace ruk::conversations
