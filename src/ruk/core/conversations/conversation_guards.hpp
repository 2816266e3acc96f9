// The guards almost every conversation operation starts with: a caller and a conversation id
// become the stored conversation, or a refusal that never tells a hidden conversation from a
// missing one (404 "conversation not found"). Plain sequences of reads; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Read access through the space of the path: the caller's access to the space, the conversation
// of that space, and the read rule (only its owner while the people features are off).
[[nodiscard]] ConversationResult<store::ConversationRecord> require_conversation(const ConversationServices& services,
                                                                                const Caller& caller,
                                                                                const std::string& space_id,
                                                                                const std::string& conversation_id);

// As require_conversation, and the caller may post: they take part (403 "not_a_participant") and
// a channel thread's channel is not archived (409 "channel_archived").
[[nodiscard]] ConversationResult<store::ConversationRecord> require_conversation_participant(
    const ConversationServices& services, const Caller& caller, const std::string& space_id,
    const std::string& conversation_id);

// A conversation reached by id alone (the agent's turn, the queue, flow drafts): its space must be
// live, and the caller its owner, or (people features on) one of its readers who takes part.
[[nodiscard]] ConversationResult<store::ConversationRecord> require_conversation_by_id(
    const ConversationServices& services, const Caller& caller, const std::string& conversation_id);

// The access check of a run's event stream: without a caller the conversation is not found.
[[nodiscard]] ConversationResult<store::ConversationRecord> authorize_run_stream(const ConversationServices& services,
                                                                                const std::optional<Caller>& caller,
                                                                                const std::string& space_id,
                                                                                const std::string& conversation_id);

}  // namespace ruk::conversations
