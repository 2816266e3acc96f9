// Whom a posted or edited message reaches: the agents that answer it, the people its mentions
// notify, and the mentioned keys that must be invited first; with the rule of a conversation's
// sole agent and a channel thread's reach. Pure functions over loaded values; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/records/actor_ref.hpp"

namespace ruk::conversations {

// Who beyond the participants a channel thread reaches.
struct ChannelReach {
  bool open_channel = false;              // a thread of a channel open to the whole space
  std::vector<std::string> members = {};  // user ids of a members-only channel; else empty
};
[[nodiscard]] ChannelReach channel_reach(const ConversationAccess& access);

// The one agent that answers every message: in a private chat of one person and one agent, or in
// a service identity's conversation with no person; none otherwise.
[[nodiscard]] std::optional<std::string> sole_agent(ContainerKind visibility, store::ActorType creator_kind,
                                                    std::span<const std::string> keys);

struct AudienceInput {
  std::optional<std::string> channel_agent = std::nullopt;  // agent id
  std::optional<std::string> quoted_agent = std::nullopt;   // participant key
  std::vector<std::string> participant_keys = {};
  std::vector<std::string> mentions = {};  // in text order
  ChannelReach reach = {};
  store::ActorRef creator = {};
  store::ActorRef actor = {};
  ContainerKind visibility = ContainerKind::kPrivate;
};

// Each list without repeats, in the order found.
struct MessageAudience {
  std::vector<std::string> agents = {};  // agent ids
  std::vector<std::string> invite = {};  // participant keys
  std::vector<std::string> notify = {};  // user ids
  friend bool operator==(const MessageAudience&, const MessageAudience&) = default;
};
[[nodiscard]] MessageAudience message_audience(const AudienceInput& input);

// 409 "invite_required", the keys in its details' "participants".
[[nodiscard]] ConversationError invite_required_error(std::span<const std::string> keys);

}  // namespace ruk::conversations
