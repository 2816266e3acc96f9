#include "ruk/core/conversations/participant_records.hpp"

#include "ruk/core/domain/area_events.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {

ParticipantRecord new_participant_record(const store::ConversationRecord& conversation, ParticipantType type,
                                         std::string id, std::optional<std::string> added_by, Instant now) {
  ParticipantRecord record;
  record.organisation_id = conversation.organisation_id;
  record.conversation_id = conversation.id;
  record.workspace_id = conversation.workspace_id.value_or("");
  record.participant_type = type;
  record.id = std::move(id);
  record.state = store::ParticipantState::kActive;
  record.added_by = std::move(added_by);
  record.joined_at = now;
  record.updated_at = now;
  return record;
}

store::OutboxEvent participant_added_event(const store::ConversationRecord& conversation, const std::string& key,
                                           const std::optional<std::string>& by) {
  events::PayloadMessage<events::PayloadKind::conversation_participant_added> added;
  added.set_conversation_id(conversation.id);
  added.set_participant_key(key);
  if (by) added.set_by(*by);
  return domain::conversation_event(
      by, conversation, events::Payload::of<events::PayloadKind::conversation_participant_added>(std::move(added)));
}

store::OutboxEvent participant_removed_event(const store::ConversationRecord& conversation, const std::string& key,
                                             const std::optional<std::string>& by) {
  events::PayloadMessage<events::PayloadKind::conversation_participant_removed> removed;
  removed.set_conversation_id(conversation.id);
  removed.set_participant_key(key);
  if (by) removed.set_by(*by);
  return domain::conversation_event(
      by, conversation,
      events::Payload::of<events::PayloadKind::conversation_participant_removed>(std::move(removed)));
}

std::vector<std::string> normalise_notice_keys(std::span<const std::string> texts) {
  std::vector<std::string> keys;
  keys.reserve(texts.size());
  for (const auto& text : texts) {
    keys.push_back(parse_participant_key(text) ? text : participant_key(ParticipantType::kAgent, text));
  }
  return keys;
}

}  // namespace ruk::conversations
