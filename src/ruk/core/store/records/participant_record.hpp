// The stored participant of a conversation (a person or an agent) and its participant key.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/enum_words.hpp"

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
  std::string id;  // the user id or agent id
  ParticipantState state = ParticipantState::kActive;
  std::optional<std::string> added_by;
  Instant joined_at;
  std::optional<std::int64_t> last_read;
  std::optional<NotifyLevel> notify;
  bool pinned = false;
  std::optional<Instant> last_read_at;
  std::optional<Instant> archived_at;
  Instant updated_at;
  friend bool operator==(const ParticipantRecord&, const ParticipantRecord&) = default;
};

// "user:<id>" or "agent:<id>".
[[nodiscard]] inline std::string participant_key(const ParticipantRecord& record) {
  return std::string(to_text(record.participant_type)) + ":" + record.id;
}

// One of a person's participations, as listed across an organisation.
struct Participation {
  std::string workspace_id;
  std::string conversation_id;
  ParticipantState state = ParticipantState::kActive;
  friend bool operator==(const Participation&, const Participation&) = default;
};

}  // namespace ruk::store
