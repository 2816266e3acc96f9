// The people indexes beside a conversation's messages: who wrote, was answered for or was
// mentioned in which message, one member entry per active person, and the space's and channel's
// conversation indexes. Refreshed after every stored message; a failure here never fails the
// message. Safe from any thread; each write is a put by key, so repeating converges.
#pragma once

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Rewrites the conversation's member entries and its space or channel index (conversations of a
// space only): stores the default participants when none are stored, then one entry per active
// person with the conversation's kind, the peer of a direct conversation and the person's level.
[[nodiscard]] ConversationResult<void> update_conversation_participants(const ConversationServices& services,
                                                                        const store::ConversationRecord& conversation);

// After a message was appended: indexes it for its author, the person it acted for and the people
// it mentions, then brings the member entries and indexes up to date. The participants of a
// conversation that has none stored (its first message, or an older conversation) are stored
// on the way.
[[nodiscard]] ConversationResult<void> index_conversation_people(const ConversationServices& services,
                                                                 const store::ConversationRecord& conversation,
                                                                 const ChatMessage& message);

}  // namespace ruk::conversations
