// The people area's index entries and arguments: message reactions, the author and mention
// indexes, moving member entries forward, and the conversation backfill. Value types.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::store {

struct ReactionRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string message_id;
  std::string participant_key;  // who reacted
  std::string emoji;
  Instant reacted_at;
  friend bool operator==(const ReactionRecord&, const ReactionRecord&) = default;
};

// One message in a person's author index.
struct AuthoredMessageEntry {
  std::string conversation_id;
  std::string message_id;
  Instant created_at;      // fixed when the entry is first made
  bool authored = false;   // the person wrote it
  bool acted_for = false;  // an agent wrote it on the person's behalf
  friend bool operator==(const AuthoredMessageEntry&, const AuthoredMessageEntry&) = default;
};

struct AuthoredMessage {
  std::string organisation_id;
  std::string conversation_id;
  std::string message_id;
  std::vector<std::string> mentioned_user_ids;
  std::optional<std::string> author_user_id;
  std::optional<std::string> acted_for_user_id;
  Instant created_at;
};

struct MentionRemoval {
  std::string user_id;
  std::string conversation_id;
  std::string message_id;
  Instant mentioned_at;
};

// A new message moves the member entries of `user_ids` (and, with also_index, the space's index
// entry) forward to `at`, when `at` is later by at least `minimum_interval`.
struct WorkspaceConversationTouch {
  std::string organisation_id;
  std::string workspace_id;
  std::string conversation_id;
  std::vector<std::string> user_ids;
  std::chrono::nanoseconds minimum_interval{0};
  Instant at;
  bool also_index = false;
};

struct TouchCounts {
  std::uint64_t updated = 0;
  std::uint64_t unchanged = 0;
  friend bool operator==(const TouchCounts&, const TouchCounts&) = default;
};

struct ConversationBackfill {
  ActorRef created_by;
  std::optional<Instant> last_message_at;
  std::string visibility;  // "private", "workspace" or "channel"
  ConversationStatus status = ConversationStatus::kOpen;
};

}  // namespace ruk::store
