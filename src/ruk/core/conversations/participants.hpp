// The participants of a conversation: how a person or an agent is named (the participant key
// "user:<id>" or "agent:<id>"), the participants a conversation has when none were stored, and the
// small operations every people-related module uses on participant lists. Pure functions; safe
// from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/participant_record.hpp"

namespace ruk::conversations {

using store::ParticipantRecord;
using store::ParticipantState;
using store::ParticipantType;

// At most this many distinct participants a request may name.
inline constexpr std::size_t kMaxRequestParticipants = 20;

[[nodiscard]] std::string participant_key(ParticipantType type, std::string_view id);
using store::participant_key;  // of a record
// A user or agent actor's key; none for the other kinds of actor.
[[nodiscard]] std::optional<std::string> participant_key_of(const ActorRef& actor);
// (type, id) of "user:<id>" or "agent:<id>" with a non-empty id; split at the first colon.
[[nodiscard]] std::optional<std::pair<ParticipantType, std::string>> parse_participant_key(std::string_view text);

// The participants of a conversation that never stored any: its creator when that is a person,
// then its agent ("ruk" without one); active, joined at `at`.
[[nodiscard]] std::vector<ParticipantRecord> default_participants(const store::ConversationRecord& conversation,
                                                                  Instant at);

[[nodiscard]] bool has_active_participant(std::span<const ParticipantRecord> participants, std::string_view user_id);
// Active people, in list order.
[[nodiscard]] std::vector<std::string> active_user_ids(std::span<const ParticipantRecord> participants);
[[nodiscard]] std::size_t active_participant_count(std::span<const ParticipantRecord> participants);

// The request's keys trimmed and de-duplicated, in order; 422 for a text that is no key
// ("invalid_participant") and for more than 20 distinct keys ("too_many").
[[nodiscard]] ConversationResult<std::vector<std::string>> parse_participant_key_list(
    std::span<const std::string> texts);
[[nodiscard]] ConversationError invalid_participant_key_error(std::string_view text);
[[nodiscard]] bool has_agent_key(std::span<const std::string> keys);
// Ids of the user keys, in order, duplicates kept.
[[nodiscard]] std::vector<std::string> user_ids_of_keys(std::span<const std::string> keys);
// The list without every key equal to `own`, order kept.
[[nodiscard]] std::vector<std::string> drop_own_participant_key(std::vector<std::string> keys, std::string_view own);

// The people a message concerns by mention: its `mentions`, and for an agent's message also the
// people its text links.
[[nodiscard]] std::vector<std::string> mentioned_user_ids(const ChatMessage& message);

// What a person's member entry calls the conversation: open conversations are shared, channel
// threads channel, private ones group with more than two active participants and direct otherwise.
enum class ContainerKind : std::uint8_t { kPrivate, kOpen, kChannel };
// "workspace" is open, "channel" a channel thread, every other text (and none) private.
[[nodiscard]] ContainerKind parse_container_kind(const std::optional<std::string>& visibility);
[[nodiscard]] store::ConversationKind conversation_kind(ContainerKind kind,
                                                        std::span<const ParticipantRecord> participants);
// In a direct conversation: the first active participant whose key is not the person's own.
[[nodiscard]] std::optional<std::string> peer_key(std::span<const ParticipantRecord> participants,
                                                  std::string_view user_id);

}  // namespace ruk::conversations
