#include "ruk/core/conversations/author_defaults.hpp"

namespace ruk::conversations {

ActorRef new_actor_ref(ActorKind kind, std::string_view id) { return ActorRef{kind, std::string(id)}; }

ActorRef acting_participant(const store::ConversationRecord& conversation) {
  if (conversation.created_by) return *conversation.created_by;
  return new_actor_ref(ActorKind::kUser, conversation.user_id);
}

void fill_actor_from_principal(const store::ConversationRecord& conversation, ChatMessage& message) {
  switch (message.role) {
    case ChatRole::kUser: {
      if (!message.author) message.author = acting_participant(conversation);
      if (message.origin) return;
      if (conversation.chat_origin) {
        const bool teams = conversation.chat_origin->platform == store::Platform::kTeams;
        message.origin = MessageOrigin{teams ? MessageSource::kTeams : MessageSource::kSlack, std::nullopt};
      } else if (message.author->type == ActorKind::kServiceIdentity) {
        message.origin = MessageOrigin{MessageSource::kApi, std::nullopt};
      }
      return;
    }
    case ChatRole::kAssistant:
      if (!message.author) {
        message.author = new_actor_ref(ActorKind::kAgent, conversation.agent_id.value_or(std::string(kBuiltInAgentId)));
      }
      if (!message.acting_for) message.acting_for = acting_participant(conversation);
      return;
    case ChatRole::kSystem:
      return;
  }
}

std::string actor_ref_key(const ActorRef& actor) {
  std::string key(store::to_text(actor.type));
  key.push_back(':');
  key += actor.id;
  return key;
}

}  // namespace ruk::conversations
