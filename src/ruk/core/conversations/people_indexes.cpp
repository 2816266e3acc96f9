#include "ruk/core/conversations/people_indexes.hpp"

#include <chrono>

#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations {
namespace {

// Index rows of last activity move only when the new time is this much newer.
constexpr std::chrono::seconds kActivityTouchInterval{10};

Instant last_activity(const store::ConversationRecord& conversation) {
  return conversation.last_message_at.value_or(conversation.created_at);
}

}  // namespace

ConversationResult<void> update_conversation_participants(const ConversationServices& services,
                                                          const store::ConversationRecord& conversation) {
  if (!conversation.workspace_id) return {};
  auto& people = *services.stores.people_store;
  auto stored = RUK_TRY(from_store(people.list_participants(conversation.organisation_id, conversation.id)));
  if (stored.empty()) {
    const auto defaults = default_participants(conversation, conversation.created_at);
    RUK_CHECK(from_store(people.add_missing_participants(defaults)));
    stored = RUK_TRY(from_store(people.list_participants(conversation.organisation_id, conversation.id)));
  }
  const ConversationAccess access = build_conversation_access(conversation, std::move(stored));
  const store::ConversationKind kind = conversation_kind(access.kind, access.participants);
  const Instant activity = last_activity(conversation);
  for (const auto& p : access.participants) {
    if (p.participant_type != ParticipantType::kUser || p.state != ParticipantState::kActive) continue;
    store::ConversationMemberEntry entry;
    entry.organisation_id = conversation.organisation_id;
    entry.workspace_id = *conversation.workspace_id;
    entry.user_id = p.id;
    entry.conversation_id = conversation.id;
    entry.kind = kind;
    if (kind == store::ConversationKind::kDirect) entry.peer_key = peer_key(access.participants, p.id);
    entry.notify = p.notify;
    entry.last_message_at = activity;
    RUK_CHECK(from_store(people.put_member_entry(entry)));
  }
  if (access.kind == ContainerKind::kOpen) {
    RUK_CHECK(from_store(people.put_workspace_conversation(conversation.organisation_id, *conversation.workspace_id,
                                                           conversation.id, activity)));
  } else if (access.kind == ContainerKind::kChannel && conversation.channel_id) {
    RUK_CHECK(from_store(services.stores.channel_store->touch_channel_conversation(
        conversation.organisation_id, *conversation.channel_id, conversation.id, activity,
        std::chrono::duration_cast<store::Ttl>(kActivityTouchInterval))));
  }
  return {};
}

ConversationResult<void> index_conversation_people(const ConversationServices& services,
                                                   const store::ConversationRecord& conversation,
                                                   const ChatMessage& message) {
  if (!conversation.workspace_id) return {};
  store::MessageIndexEntry entry;
  entry.organisation_id = conversation.organisation_id;
  entry.conversation_id = conversation.id;
  entry.message_id = message.id;
  entry.mentioned_user_ids = mentioned_user_ids(message);
  if (message.author && message.author->type == ActorKind::kUser) entry.author_user_id = message.author->id;
  if (message.acting_for && message.acting_for->type == ActorKind::kUser) entry.acted_for_user_id = message.acting_for->id;
  entry.created_at = message.created_at;
  RUK_CHECK(from_store(services.stores.people_store->record_authored_message(entry)));
  return update_conversation_participants(services, conversation);
}

}  // namespace ruk::conversations
