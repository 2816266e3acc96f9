// The indexes kept beside a conversation's messages: messages by author, mentions of people and
// emoji reactions. Value types.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

// One message to index for its author, the person it was written for, and the people it mentions.
struct MessageIndexEntry {
  std::string organisation_id;
  std::string conversation_id;
  std::string message_id;
  std::vector<std::string> mentioned_user_ids;
  std::optional<std::string> author_user_id;
  std::optional<std::string> acted_for_user_id;
  Instant created_at;
};

struct AuthoredMessage {
  std::string conversation_id;
  std::string message_id;
  bool authored = false;
  bool acted_for = false;
  Instant created_at;
  friend bool operator==(const AuthoredMessage&, const AuthoredMessage&) = default;
};

struct UserMention {
  std::string user_id;
  std::string conversation_id;
  std::string message_id;
  Instant mentioned_at;
};

struct ReactionRecord {
  std::string organisation_id;
  std::string conversation_id;
  std::string message_id;
  std::string participant_key;  // "user:<id>" or "agent:<id>"
  std::string emoji;
  Instant reacted_at;
  friend bool operator==(const ReactionRecord&, const ReactionRecord&) = default;
};

}  // namespace ruk::store
