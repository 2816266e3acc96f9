// The stored conversation with its chat origin and reply summary. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/platform.hpp"

namespace ruk::store {

enum class ConversationStatus { kOpen, kWaiting, kDone };
RUK_STORE_ENUM_WORDS(ConversationStatus, std::string_view("open"), std::string_view("waiting"),
                     std::string_view("done"));

// The chat-platform channel a conversation comes from; absent members are left out of the body.
struct ChatOrigin {
  Platform platform = Platform::kSlack;
  std::optional<std::string> binding_id;
  std::optional<std::string> channel_name;
  friend bool operator==(const ChatOrigin&, const ChatOrigin&) = default;
};
RUK_DESCRIBE_RECORD(ChatOrigin, platform, binding_id, channel_name);
constexpr auto json_field_forms(const ChatOrigin*) {
  return std::tuple{json::field(&ChatOrigin::binding_id, json::Presence::kOmitNone),
                    json::field(&ChatOrigin::channel_name, json::Presence::kOmitNone)};
}

// The reply summary of a conversation that serves as a thread; absent members are left out.
struct ReplyStats {
  std::int64_t through_seq = 0;
  bool opened = false;
  std::uint32_t count = 0;
  std::optional<Instant> last_at;
  std::optional<ActorRef> last_by;
  std::optional<std::vector<std::string>> recent_authors;
  friend bool operator==(const ReplyStats&, const ReplyStats&) = default;
};
RUK_DESCRIBE_RECORD(ReplyStats, through_seq, opened, count, last_at, last_by, recent_authors);
constexpr auto json_field_forms(const ReplyStats*) {
  return std::tuple{json::field(&ReplyStats::last_at, json::Presence::kOmitNone),
                    json::field(&ReplyStats::last_by, json::Presence::kOmitNone),
                    json::field(&ReplyStats::recent_authors, json::Presence::kOmitNone)};
}

struct ConversationRecord {
  std::string id;
  std::string organisation_id;
  std::string user_id;
  std::string title;
  std::int64_t message_count = 0;
  Instant created_at;
  Instant updated_at;
  std::optional<std::string> workspace_id;
  std::optional<std::string> visibility;  // "private", "workspace", "channel"; not checked
  std::optional<std::string> agent_id;
  std::optional<ChatOrigin> chat_origin;
  bool pinned = false;
  std::optional<ActorRef> created_by;
  std::optional<ConversationStatus> status;
  std::optional<std::string> assignee;
  std::optional<Instant> last_message_at;
  std::optional<std::string> channel_id;
  std::optional<ReplyStats> reply_stats;
  friend bool operator==(const ConversationRecord&, const ConversationRecord&) = default;
};
RUK_DESCRIBE_RECORD(ConversationRecord, id, organisation_id, user_id, title, message_count, created_at, updated_at,
                    workspace_id, visibility, agent_id, chat_origin, pinned, created_by, status, assignee,
                    last_message_at, channel_id, reply_stats);
constexpr auto json_field_forms(const ConversationRecord*) {
  return std::tuple{json::field(&ConversationRecord::pinned, json::Presence::kDefaultOrNull)};
}

}  // namespace ruk::store
