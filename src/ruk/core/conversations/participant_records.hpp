// The values every change of conversation people builds alike: a new participant record, the
// events that announce a participant added or removed, and notice keys. Pure functions apart
// from the time given; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::conversations {

// Active, joined and updated at `now`, nothing read, not pinned, the kind's default notifications.
[[nodiscard]] ParticipantRecord new_participant_record(const store::ConversationRecord& conversation,
                                                       ParticipantType type, std::string id,
                                                       std::optional<std::string> added_by, Instant now);

// `by`: the acting person; none for changes the system makes.
[[nodiscard]] store::OutboxEvent participant_added_event(const store::ConversationRecord& conversation,
                                                         const std::string& key,
                                                         const std::optional<std::string>& by);
[[nodiscard]] store::OutboxEvent participant_removed_event(const store::ConversationRecord& conversation,
                                                           const std::string& key,
                                                           const std::optional<std::string>& by);

// Keys stay; any other text is taken as an agent id and becomes its key. Order and length kept.
[[nodiscard]] std::vector<std::string> normalise_notice_keys(std::span<const std::string> texts);

}  // namespace ruk::conversations
