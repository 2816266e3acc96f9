// Who wrote a message when it doesn't say: the defaults a conversation gives to the author fields
// of new messages and of messages stored before authors were recorded. Pure functions; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

// The id of the built-in assistant, and of the system actor.
inline constexpr std::string_view kBuiltInAgentId = "ruk";
// The system itself, as the author of notices.
inline constexpr std::string_view kSystemActorId = "ruk";

[[nodiscard]] ActorRef new_actor_ref(ActorKind kind, std::string_view id);

// The conversation's creator: its `created_by`, else its owner as a person.
[[nodiscard]] ActorRef acting_participant(const store::ConversationRecord& conversation);

// Fills, in place, the unset author fields: a person's message gets the creator as author (and
// the chat platform, or "api" for a service identity, as origin); an agent's message gets the
// conversation's agent ("ruk" without one) as author and the creator as acting_for. System
// messages and fields already set are left alone.
void fill_actor_from_principal(const store::ConversationRecord& conversation, ChatMessage& message);

// "user:u1", "service_identity:k7": the actor's type word, a colon and its id.
[[nodiscard]] std::string actor_ref_key(const ActorRef& actor);

}  // namespace ruk::conversations
