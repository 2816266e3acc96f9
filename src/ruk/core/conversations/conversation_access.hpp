// Who reads, takes part in and may join one conversation: the access record gathered from its
// participants, its visibility and, for a channel thread, its channel; the predicates every
// conversation module applies to it; and the release gate of the people features in front of
// them. Resolution reads the stores (safe from any thread); the predicates are pure.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/records/channel_records.hpp"

namespace ruk::conversations {

struct ConversationServices;

// What reading a channel thread needs of its channel. A channel that no longer exists reads as
// archived, invited-only and without members: nobody reads its threads through it.
struct ChannelAccess {
  std::string channel_id;
  std::optional<std::string> default_agent;
  std::optional<std::string> binding_id;  // the Slack or Teams channel it mirrors
  std::set<std::string> members;          // user ids
  bool archived = false;
  bool default_channel = false;
  store::ChannelMembership membership = store::ChannelMembership::kOpen;

  // Only its members read its threads.
  [[nodiscard]] bool restricted() const { return membership != store::ChannelMembership::kOpen; }
  [[nodiscard]] static ChannelAccess gone(std::string channel_id);
  friend bool operator==(const ChannelAccess&, const ChannelAccess&) = default;
};

// Channels already loaded by one request, so that many conversations of a channel load it once.
// Owned by one call; never shared between requests.
using ChannelCache = std::map<std::string, ChannelAccess>;

struct ConversationAccess {
  std::vector<ParticipantRecord> participants;  // stored, in key order; else the defaults
  ActorRef creator;
  bool participants_stored = false;
  ContainerKind kind = ContainerKind::kPrivate;
  std::optional<ChannelAccess> channel;  // only for a channel thread that names its channel
};

// From the stored participants (the defaults when there are none), without the channel.
[[nodiscard]] ConversationAccess build_conversation_access(const store::ConversationRecord& conversation,
                                                           std::vector<ParticipantRecord> stored);
// Reads the participants and, for a channel thread, its channel through the cache.
[[nodiscard]] ConversationResult<ConversationAccess> resolve_conversation_access_cached(
    const ConversationServices& services, const store::ConversationRecord& conversation, ChannelCache& cache);
[[nodiscard]] ConversationResult<ConversationAccess> resolve_conversation_access(
    const ConversationServices& services, const store::ConversationRecord& conversation);

[[nodiscard]] bool conversation_readers_include(const ConversationAccess& access, std::string_view user_id);
[[nodiscard]] bool conversation_visible_to(const Caller& caller, const ConversationAccess& access);
[[nodiscard]] bool principal_takes_part(const Caller& caller, const ConversationAccess& access);
[[nodiscard]] bool may_self_join(const Caller& caller, const ConversationAccess& access);

// Whether the conversations-with-people features are on; a store failure while asking is an error.
[[nodiscard]] ConversationResult<bool> release_gate_open(const ConversationServices& services);

// The people gate every people operation runs first: 404 "conversation people" while the gate is
// closed; for operations that reach people, 403 "insufficient_scope" for an API key.
[[nodiscard]] ConversationResult<void> require_people_features(const ConversationServices& services,
                                                               const Caller& caller, bool reaches_people);

// The read rule: nothing while the gate is closed (the caller then lets only the owner read),
// else the access record of a caller who reads the conversation, or 404 "conversation".
[[nodiscard]] ConversationResult<std::optional<ConversationAccess>> authorize_conversation_read(
    const ConversationServices& services, const store::ConversationRecord& conversation, const Caller& caller);

// A person reading a thread of a platform-bound channel must still be in that platform channel.
[[nodiscard]] ConversationResult<void> confirm_platform_channel_reader(const ConversationServices& services,
                                                                       const store::ConversationRecord& conversation,
                                                                       const Caller& caller,
                                                                       const ConversationAccess& access);

}  // namespace ruk::conversations
