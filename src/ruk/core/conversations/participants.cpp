#include "ruk/core/conversations/participants.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/mention_links.hpp"

namespace ruk::conversations {
namespace {

std::string_view trim_white(std::string_view s) {
  constexpr std::string_view kWhite = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

}  // namespace

std::string participant_key(ParticipantType type, std::string_view id) {
  std::string key(store::to_text(type));
  key.push_back(':');
  key += id;
  return key;
}

std::optional<std::string> participant_key_of(const ActorRef& actor) {
  if (actor.type == ActorKind::kUser) return participant_key(ParticipantType::kUser, actor.id);
  if (actor.type == ActorKind::kAgent) return participant_key(ParticipantType::kAgent, actor.id);
  return std::nullopt;
}

std::optional<std::pair<ParticipantType, std::string>> parse_participant_key(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return std::nullopt;
  const std::string_view kind = text.substr(0, colon);
  std::string id(text.substr(colon + 1));
  if (kind == "user") return std::pair{ParticipantType::kUser, std::move(id)};
  if (kind == "agent") return std::pair{ParticipantType::kAgent, std::move(id)};
  return std::nullopt;
}

std::vector<ParticipantRecord> default_participants(const store::ConversationRecord& conversation, Instant at) {
  auto record = [&](ParticipantType type, std::string id) {
    ParticipantRecord p;
    p.organisation_id = conversation.organisation_id;
    p.conversation_id = conversation.id;
    p.workspace_id = conversation.workspace_id.value_or("");
    p.participant_type = type;
    p.id = std::move(id);
    p.state = ParticipantState::kActive;
    p.joined_at = at;
    p.updated_at = at;
    return p;
  };
  std::vector<ParticipantRecord> out;
  const ActorRef creator = acting_participant(conversation);
  if (creator.type == ActorKind::kUser) out.push_back(record(ParticipantType::kUser, creator.id));
  out.push_back(record(ParticipantType::kAgent, conversation.agent_id.value_or(std::string(kBuiltInAgentId))));
  return out;
}

bool has_active_participant(std::span<const ParticipantRecord> participants, std::string_view user_id) {
  return std::any_of(participants.begin(), participants.end(), [&](const ParticipantRecord& p) {
    return p.participant_type == ParticipantType::kUser && p.state == ParticipantState::kActive && p.id == user_id;
  });
}

std::vector<std::string> active_user_ids(std::span<const ParticipantRecord> participants) {
  std::vector<std::string> ids;
  for (const auto& p : participants) {
    if (p.participant_type == ParticipantType::kUser && p.state == ParticipantState::kActive) ids.push_back(p.id);
  }
  return ids;
}

std::size_t active_participant_count(std::span<const ParticipantRecord> participants) {
  return static_cast<std::size_t>(std::count_if(participants.begin(), participants.end(),
                                                [](const auto& p) { return p.state == ParticipantState::kActive; }));
}

ConversationError invalid_participant_key_error(std::string_view text) {
  return ConversationError::validation("participants", "invalid_participant",
                                       fmt::format("{} is not a participant key (`user:<id>` or `agent:<id>`)", text));
}

ConversationResult<std::vector<std::string>> parse_participant_key_list(std::span<const std::string> texts) {
  std::vector<std::string> keys;
  for (const auto& text : texts) {
    const std::string_view trimmed = trim_white(text);
    if (!parse_participant_key(trimmed)) return fail(invalid_participant_key_error(trimmed));
    if (std::find(keys.begin(), keys.end(), trimmed) == keys.end()) keys.emplace_back(trimmed);
  }
  if (keys.size() > kMaxRequestParticipants) {
    boost::json::object details;
    details["max"] = kMaxRequestParticipants;
    return fail(ConversationError::validation("participants", "too_many",
                                              fmt::format("participants must have at most {} entries",
                                                          kMaxRequestParticipants))
                    .with_details(std::move(details)));
  }
  return keys;
}

bool has_agent_key(std::span<const std::string> keys) {
  return std::any_of(keys.begin(), keys.end(), [](const std::string& k) {
    auto parsed = parse_participant_key(k);
    return parsed && parsed->first == ParticipantType::kAgent;
  });
}

std::vector<std::string> user_ids_of_keys(std::span<const std::string> keys) {
  std::vector<std::string> ids;
  for (const auto& k : keys) {
    auto parsed = parse_participant_key(k);
    if (parsed && parsed->first == ParticipantType::kUser) ids.push_back(std::move(parsed->second));
  }
  return ids;
}

std::vector<std::string> drop_own_participant_key(std::vector<std::string> keys, std::string_view own) {
  std::erase_if(keys, [&](const std::string& k) { return k == own; });
  return keys;
}

std::vector<std::string> mentioned_user_ids(const ChatMessage& message) {
  std::vector<std::string> ids = user_ids_of_keys(message.mentions);
  if (message.role != ChatRole::kAssistant) return ids;
  for (const auto& id : user_ids_of_keys(mentioned_participants(join_text_blocks(message.parts)))) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

ContainerKind parse_container_kind(const std::optional<std::string>& visibility) {
  if (visibility == "workspace") return ContainerKind::kOpen;
  if (visibility == "channel") return ContainerKind::kChannel;
  return ContainerKind::kPrivate;
}

store::ConversationKind conversation_kind(ContainerKind kind, std::span<const ParticipantRecord> participants) {
  switch (kind) {
    case ContainerKind::kOpen: return store::ConversationKind::kShared;
    case ContainerKind::kChannel: return store::ConversationKind::kChannel;
    case ContainerKind::kPrivate: break;
  }
  return active_participant_count(participants) > 2 ? store::ConversationKind::kGroup
                                                    : store::ConversationKind::kDirect;
}

std::optional<std::string> peer_key(std::span<const ParticipantRecord> participants, std::string_view user_id) {
  const std::string own = participant_key(ParticipantType::kUser, user_id);
  for (const auto& p : participants) {
    if (p.state != ParticipantState::kActive) continue;
    std::string key = participant_key(p);
    if (key != own) return key;
  }
  return std::nullopt;
}

}  // namespace ruk::conversations
