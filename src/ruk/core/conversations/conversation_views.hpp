// The conversation-level views clients read: a conversation as a list row and as the head of its
// detail, the detail itself, reply previews of a channel's feed, the waiting queue and the mirror
// of a channel thread. All are written in the API form: keys sorted by their bytes, `workspace_id`
// also written as `space_id`, enumeration values as they are. Value types and pure writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/conversation_state.hpp"

namespace ruk::conversations {

enum class AnswerMode : std::uint8_t { kEveryMessage, kMentions };
enum class AgentRunState : std::uint8_t { kWorking, kDone, kFailed };

// A message in short form in a channel's feed.
struct ReplyPreview {
  std::string message_id;
  std::optional<ActorRef> author;
  std::optional<std::string> author_name;
  std::optional<store::Platform> author_platform;
  Instant created_at;
  std::string excerpt;
  std::string text;
  bool text_cut = false;
  std::vector<std::string> mentions;
};

struct ConversationView {
  std::string id;
  std::string workspace_id;
  std::string visibility;  // "private", "workspace" or "channel"
  std::string title;
  std::optional<std::string> agent_id;
  std::optional<store::ChatOrigin> chat_origin;
  std::optional<std::string> channel_id;
  bool pinned = false;
  Instant created_at;
  Instant updated_at;
  // Set while conversations with people are on.
  std::optional<store::ConversationKind> kind;
  std::optional<std::string> peer_key;
  std::optional<std::vector<std::string>> participant_keys;  // an empty list is written
  std::optional<AnswerMode> answer_mode;
  std::optional<store::ConversationStatus> status;
  std::optional<std::string> assignee;
  std::optional<ActorRef> created_by;
  std::optional<Instant> last_message_at;
  std::optional<store::NotifyLevel> notify;
  std::optional<std::int64_t> last_read;
  std::optional<std::uint32_t> unread_count;
  std::optional<bool> mentioned;
  std::optional<Instant> archived_at;
  std::optional<bool> can_post;
  std::optional<std::uint32_t> reply_count;
  std::optional<Instant> last_reply_at;
  std::optional<ActorRef> last_reply_by;
  std::optional<AgentRunState> run_state;
  std::optional<std::vector<ReplyPreview>> latest_replies;  // an empty list is written
  std::optional<ReplyPreview> post;
};

// The plain view of a record, while conversations with people are off: the first ten fields only.
[[nodiscard]] ConversationView conversation_view(const store::ConversationRecord& record);

struct QueueState {
  std::vector<store::QueuedMessageRecord> items;
  bool paused = false;
  std::optional<store::QueuePauseReason> paused_reason;
};

[[nodiscard]] QueueState queue_state(store::QueueSnapshot snapshot);

struct ConversationDetail {
  ConversationView conversation;
  std::vector<ChatMessage> messages;
  std::optional<std::string> active_run_id;
  QueueState queue;
  std::optional<std::uint64_t> stream_seq;
  std::optional<ConversationMirror> mirror;
};

[[nodiscard]] boost::json::value conversation_view_to_value(const ConversationView& view);
[[nodiscard]] boost::json::value reply_preview_to_value(const ReplyPreview& preview);
[[nodiscard]] boost::json::value queued_message_to_value(const store::QueuedMessageRecord& message);
[[nodiscard]] boost::json::value queue_state_to_value(const QueueState& queue);
[[nodiscard]] boost::json::value conversation_detail_to_value(const ConversationDetail& detail);

}  // namespace ruk::conversations

namespace ruk::store {
RUK_STORE_ENUM_WORDS(conversations::AnswerMode, std::string_view("every_message"), std::string_view("mentions"));
RUK_STORE_ENUM_WORDS(conversations::AgentRunState, std::string_view("working"), std::string_view("done"),
                     std::string_view("failed"));
}  // namespace ruk::store
