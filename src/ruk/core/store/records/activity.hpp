// Items of the lists ordered by latest activity: conversations of a channel or space, a person's
// member entries and mentions. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ConversationKind { kDirect, kGroup, kShared, kChannel };
RUK_STORE_ENUM_WORDS(ConversationKind, std::string_view("direct"), std::string_view("group"),
                     std::string_view("shared"), std::string_view("channel"));

enum class NotifyLevel { kAll, kNewPosts, kMentions, kNone };
RUK_STORE_ENUM_WORDS(NotifyLevel, std::string_view("all"), std::string_view("new_posts"),
                     std::string_view("mentions"), std::string_view("none"));

// A member's notify level in a stored body. Older readers know no "new_posts": it is written as
// "mentions" plus "notify_new_posts": true.
void read_stored_notify(json::FieldReader& reader, std::string_view key, std::optional<NotifyLevel>& out);
void write_stored_notify(boost::json::object& out, std::string_view key, const std::optional<NotifyLevel>& level);

struct ConversationActivity {
  std::string conversation_id;
  Instant last_message_at;
  friend bool operator==(const ConversationActivity&, const ConversationActivity&) = default;
};

// One row per person and conversation of a space.
struct ConversationMemberEntry {
  std::string organisation_id;
  std::string workspace_id;
  std::string user_id;
  std::string conversation_id;
  std::optional<ConversationKind> kind;
  std::optional<std::string> peer_key;  // in a direct conversation: "user:<id>" or "agent:<id>"
  std::optional<NotifyLevel> notify;
  Instant last_message_at;
  friend bool operator==(const ConversationMemberEntry&, const ConversationMemberEntry&) = default;
};

struct MentionEntry {
  std::string conversation_id;
  std::string message_id;
  Instant mentioned_at;
  friend bool operator==(const MentionEntry&, const MentionEntry&) = default;
};

}  // namespace ruk::store
