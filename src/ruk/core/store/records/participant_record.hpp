// A participant of a conversation (a person or an agent) with its membership state and own
// settings, and the values the participant operations exchange. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

enum class ParticipantType { kUser, kAgent };
RUK_STORE_ENUM_WORDS(ParticipantType, std::string_view("user"), std::string_view("agent"));

enum class ParticipantState { kActive, kLeft, kRemoved, kRevoked };
RUK_STORE_ENUM_WORDS(ParticipantState, std::string_view("active"), std::string_view("left"),
                     std::string_view("removed"), std::string_view("revoked"));

struct ParticipantRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string workspace_id;
  ParticipantType participant_type = ParticipantType::kUser;
  std::string id;  // a user id or an agent id
  ParticipantState state = ParticipantState::kActive;
  std::optional<std::string> added_by;
  Instant joined_at;
  std::optional<std::int64_t> last_read;
  std::optional<NotifyLevel> notify;  // new_posts is stored as "mentions" plus "notify_new_posts": true
  bool pinned = false;
  std::optional<Instant> last_read_at;
  std::optional<Instant> archived_at;
  Instant updated_at;
  friend bool operator==(const ParticipantRecord&, const ParticipantRecord&) = default;
};
RUK_DESCRIBE_RECORD(ParticipantRecord, organisation_id, conversation_id, workspace_id, participant_type, id, state,
                    added_by, joined_at, last_read, notify, pinned, last_read_at, archived_at, updated_at);
constexpr auto json_field_forms(const ParticipantRecord*) {
  return std::tuple{json::field(&ParticipantRecord::state, json::Presence::kDefault),
                    json::custom_field(&ParticipantRecord::notify, read_stored_notify, write_stored_notify),
                    json::field(&ParticipantRecord::pinned, json::Presence::kDefault)};
}

// "user:<id>" or "agent:<id>".
[[nodiscard]] inline std::string participant_key(const ParticipantRecord& p) {
  return std::string(to_text(p.participant_type)) + ":" + p.id;
}

struct UserParticipation {
  std::string workspace_id;
  std::string conversation_id;
  ParticipantState state = ParticipantState::kActive;
  friend bool operator==(const UserParticipation&, const UserParticipation&) = default;
};

// What a backfill sets on an older conversation record.
struct ConversationBackfill {
  ActorRef created_by;
  std::optional<Instant> last_message_at;
  std::string visibility;  // "private", "workspace" or "channel"
  ConversationStatus status = ConversationStatus::kOpen;
};

struct ConversationTouch {
  std::string organisation_id;
  std::string workspace_id;
  std::string conversation_id;
  std::vector<std::string> user_ids;
  Ttl min_interval{0};
  Instant at;
  bool update_workspace_index = false;
};

struct TouchCounts {
  std::uint64_t touched = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const TouchCounts&, const TouchCounts&) = default;
};

}  // namespace ruk::store
