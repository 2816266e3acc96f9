#include "ruk/core/conversations/message_audience.hpp"

#include <algorithm>

#include <boost/json/array.hpp>

namespace ruk::conversations {
namespace {

void add_once(std::vector<std::string>& list, const std::string& value) {
  if (std::ranges::find(list, value) == list.end()) list.push_back(value);
}

bool contains(std::span<const std::string> list, const std::string& value) {
  return std::ranges::find(list, value) != list.end();
}

// Persons and service identities make agents answer; agents and the system never do.
bool summons_agents(store::ActorType kind) {
  return kind == store::ActorType::kUser || kind == store::ActorType::kServiceIdentity;
}

}  // namespace

ChannelReach channel_reach(const ConversationAccess& access) {
  if (!access.channel) return {};
  if (!access.channel->restricted()) return ChannelReach{true, {}};
  return ChannelReach{false, {access.channel->members.begin(), access.channel->members.end()}};
}

std::optional<std::string> sole_agent(ContainerKind visibility, store::ActorType creator_kind,
                                      std::span<const std::string> keys) {
  std::optional<std::string> agent;
  std::size_t people = 0;
  for (const auto& key : keys) {
    const auto parsed = parse_participant_key(key);
    if (!parsed) continue;
    if (parsed->first == ParticipantType::kUser) {
      ++people;
    } else if (agent) {
      return std::nullopt;  // more than one agent
    } else {
      agent = parsed->second;
    }
  }
  if (!agent) return std::nullopt;
  if (visibility == ContainerKind::kPrivate && people == 1 && keys.size() == 2) return agent;
  if (creator_kind == store::ActorType::kServiceIdentity && people == 0) return agent;
  return std::nullopt;
}

MessageAudience message_audience(const AudienceInput& input) {
  std::optional<std::string> actor_key;
  if (input.actor.type == store::ActorType::kUser) actor_key = participant_key(ParticipantType::kUser, input.actor.id);
  if (input.actor.type == store::ActorType::kAgent) actor_key = participant_key(ParticipantType::kAgent, input.actor.id);
  const bool actor_takes_part = actor_key && contains(input.participant_keys, *actor_key);
  const bool summons = summons_agents(input.actor.type);

  std::optional<std::string> target;
  if (auto sole = sole_agent(input.visibility, input.creator.type, input.participant_keys)) {
    const bool own_private_chat = input.actor.type == store::ActorType::kUser &&
                                  input.visibility == ContainerKind::kPrivate && actor_takes_part;
    const bool own_service_chat = input.actor.type == store::ActorType::kServiceIdentity &&
                                  input.creator.type == store::ActorType::kServiceIdentity &&
                                  input.creator.id == input.actor.id;
    if (own_private_chat || own_service_chat) target = std::move(sole);
  }
  if (!target) target = input.channel_agent;

  MessageAudience out;
  if (target && summons) out.agents.push_back(*target);
  for (const auto& mention : input.mentions) {
    if (actor_key && mention == *actor_key) continue;  // writing to oneself reaches nobody
    const auto parsed = parse_participant_key(mention);
    if (!parsed) continue;
    const bool participant = contains(input.participant_keys, mention);
    if (parsed->first == ParticipantType::kAgent) {
      if (participant) {
        // An agent's mention of another agent does not make it answer.
        if (summons) add_once(out.agents, parsed->second);
      } else if (input.visibility != ContainerKind::kChannel) {
        add_once(out.invite, mention);
      }
      continue;
    }
    if (participant || input.visibility == ContainerKind::kOpen || input.reach.open_channel) {
      add_once(out.notify, parsed->second);
    } else if (!input.reach.members.empty() && contains(input.reach.members, parsed->second)) {
      add_once(out.notify, parsed->second);
    } else {
      add_once(out.invite, mention);
    }
  }
  if (out.agents.empty() && summons && input.quoted_agent && contains(input.participant_keys, *input.quoted_agent)) {
    if (auto quoted = parse_participant_key(*input.quoted_agent); quoted && quoted->first == ParticipantType::kAgent) {
      out.agents.push_back(quoted->second);
    }
  }
  return out;
}

ConversationError invite_required_error(std::span<const std::string> keys) {
  boost::json::array participants;
  for (const auto& key : keys) participants.emplace_back(boost::json::string(key));
  return ConversationError::refusal(409, "invite_required",
                                    "the message mentions someone who isn't in this conversation; invite them first")
      .with_details(boost::json::object{{"participants", std::move(participants)}});
}

}  // namespace ruk::conversations
