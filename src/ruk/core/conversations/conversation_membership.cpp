#include "ruk/core/conversations/conversation_membership.hpp"

#include <algorithm>
#include <vector>

#include "ruk/base/ids.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/participant_records.hpp"
#include "ruk/core/conversations/people_indexes.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations {
namespace {

const ParticipantRecord* find_participant(const ConversationAccess& access, const std::string& key) {
  const auto it = std::ranges::find_if(access.participants,
                                       [&](const ParticipantRecord& p) { return participant_key(p) == key; });
  return it == access.participants.end() ? nullptr : &*it;
}

// A conversation still on its default participants stores them before anything is added.
ConversationResult<void> store_default_participants(const ConversationServices& services,
                                                    const ConversationAccess& access) {
  if (access.participants_stored) return {};
  RUK_CHECK(from_store(services.stores.people_store->add_missing_participants(access.participants)));
  return {};
}

}  // namespace

ConversationResult<void> add_participants(const ConversationServices& services, const Caller& caller,
                                          store::ConversationRecord& conversation, const ConversationAccess& access,
                                          std::span<const std::string> keys, bool self_join) {
  const Instant now = services.now();
  const std::optional<std::string> added_by = self_join ? std::nullopt : std::optional(caller.user_id());
  std::vector<ParticipantRecord> records;
  std::vector<store::OutboxEvent> events;
  for (const auto& key : keys) {
    auto parsed = parse_participant_key(key);
    if (!parsed) continue;
    if (const ParticipantRecord* stored = find_participant(access, key)) {
      ParticipantRecord again = *stored;  // reading state, pin and notification level kept
      again.state = store::ParticipantState::kActive;
      again.joined_at = now;
      again.updated_at = now;
      again.archived_at = std::nullopt;
      again.added_by = added_by;
      records.push_back(std::move(again));
    } else {
      records.push_back(new_participant_record(conversation, parsed->first, std::move(parsed->second), added_by, now));
    }
    events.push_back(participant_added_event(conversation, key, caller.user_id()));
  }
  RUK_CHECK(store_default_participants(services, access));
  RUK_CHECK(from_store(services.stores.people_store->put_participants(records, events)));

  SystemNotice notice;
  notice.kind = self_join ? SystemNoticeKind::kJoined : SystemNoticeKind::kInvited;
  notice.actor = caller.actor();
  if (!self_join) notice.participants.assign(keys.begin(), keys.end());
  ChatMessage message;
  message.id = new_uuid_v7_string();
  message.role = ChatRole::kSystem;
  message.created_at = now;
  message.author = new_actor_ref(ActorKind::kSystem, kSystemActorId);
  message.notice = std::move(notice);
  RUK_CHECK(append_conversation_message(services, conversation, message, {}));
  return update_conversation_participants(services, conversation);
}

ConversationResult<void> join_by_posting(const ConversationServices& services, const Caller& caller,
                                         store::ConversationRecord& conversation) {
  ChannelCache cache;
  const auto access = RUK_TRY(resolve_conversation_access_cached(services, conversation, cache));
  if (!may_self_join(caller, access)) return {};
  const std::string key = participant_key(ParticipantType::kUser, caller.user_id());
  return add_participants(services, caller, conversation, access, std::span(&key, 1), true);
}

ConversationResult<void> fall_back_to_builtin_agent(const ConversationServices& services,
                                                    const store::ConversationRecord& conversation,
                                                    const std::string& leaving_agent_id) {
  const auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  if (!access.participants_stored) return {};
  const Instant now = services.now();
  auto& people = *services.stores.people_store;
  const std::string leaving_key = participant_key(ParticipantType::kAgent, leaving_agent_id);
  const std::string builtin_key = participant_key(ParticipantType::kAgent, kBuiltInAgentId);

  if (const ParticipantRecord* leaving = find_participant(access, leaving_key);
      leaving && leaving->state == store::ParticipantState::kActive) {
    const store::OutboxEvent events[] = {participant_removed_event(conversation, leaving_key, std::nullopt)};
    RUK_CHECK(from_store(people.update_participant_if_present(conversation.organisation_id, conversation.id,
                                                              leaving_key, store::ParticipantState::kRemoved, now,
                                                              events)));
  }
  const store::OutboxEvent added[] = {participant_added_event(conversation, builtin_key, std::nullopt)};
  const ParticipantRecord* builtin = find_participant(access, builtin_key);
  if (builtin && builtin->state == store::ParticipantState::kActive) return {};
  if (builtin) {
    RUK_CHECK(from_store(people.update_participant_if_present(conversation.organisation_id, conversation.id,
                                                              builtin_key, store::ParticipantState::kActive, now, added)));
    return {};
  }
  const ParticipantRecord record =
      new_participant_record(conversation, ParticipantType::kAgent, std::string(kBuiltInAgentId), std::nullopt, now);
  return from_store(people.put_participants(std::span(&record, 1), added));
}

}  // namespace ruk::conversations
