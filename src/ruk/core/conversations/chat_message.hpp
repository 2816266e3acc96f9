// The chat message model: one message of a conversation (a person's message, an agent's reply with
// its tool calls, or a system notice) and the value types it is made of. The same values are
// stored, sent to clients, streamed and exported; chat_codec.hpp writes and reads their JSON forms.
// Value types; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/chat_attachment.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/feedback.hpp"

namespace ruk::conversations {

// Who did something: a person, an agent ("ruk" is the built-in assistant), a service identity,
// the system itself (id "ruk") or a person writing on Slack or Teams. Shared with the stores.
using ActorRef = store::ActorRef;
using ActorKind = store::ActorType;
using ChatAttachment = store::ChatAttachment;
using Feedback = store::Feedback;

enum class ChatRole : std::uint8_t { kUser, kAssistant, kSystem };
enum class ToolCallStatus : std::uint8_t { kOk, kError };
enum class MessageSource : std::uint8_t { kWeb, kNative, kApi, kSlack, kTeams, kEmail };
enum class SystemNoticeKind : std::uint8_t {
  kInvited,
  kJoined,
  kLeft,
  kRemoved,
  kRenamed,
  kShared,
  kStartedFrom,
  kAgentDisabled,
  kAgentRemoved,
};
enum class DiffLineKind : std::uint8_t { kContext, kAdded, kRemoved };

// A space file a tool call touched or a reply links to (`ruk-file:<id>` or `ruk-file:<id>@<version>`).
struct FileRef {
  std::string file_id;
  std::optional<std::int64_t> version;  // absent for the current version and for drive files
  std::string name;
  std::optional<std::string> path;          // from the top of the space, such as "/Reports/Q3.csv"
  std::optional<std::string> workspace_id;  // only when the file is in another space than the conversation's
  friend bool operator==(const FileRef&, const FileRef&) = default;
};

// A page a web search found or a fetch read (its final address, after redirects).
struct WebSource {
  std::string url;
  std::string title;  // empty when the page has none
  friend bool operator==(const WebSource&, const WebSource&) = default;
};

struct DiffLine {
  DiffLineKind kind = DiffLineKind::kContext;
  std::string text;  // without its line ending
  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffHunk {
  std::uint32_t old_start = 0;  // lines count from 1
  std::uint32_t old_lines = 0;
  std::uint32_t new_start = 0;
  std::uint32_t new_lines = 0;
  std::vector<DiffLine> lines;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

// A `[[ui]]` page of the tool's own app, run under the call as a page app.
struct PageView {
  std::string app_id;
  std::string ui;  // the <name> of ui://<app>/<name>
  std::string source_workspace_id;
  std::string version_id;
  std::string instance_id;
  boost::json::value result;  // the tool's result as the page receives it
  friend bool operator==(const PageView&, const PageView&) = default;
};

// A resource the tool's app doesn't declare: not shown.
struct IgnoredView {
  std::string uri;
  friend bool operator==(const IgnoredView&, const IgnoredView&) = default;
};

// What a file edit changed, as a unified diff.
struct DiffView {
  std::string path;  // the file as the agent named it
  bool created = false;
  std::vector<DiffHunk> hunks;
  std::uint32_t omitted_lines = 0;  // diff lines left out past the view's limit
  friend bool operator==(const DiffView&, const DiffView&) = default;
};

// How a tool call's result is shown; tagged by `kind` in JSON.
using ToolView = std::variant<PageView, IgnoredView, DiffView>;

struct TextPart {
  std::string text;  // Markdown
  friend bool operator==(const TextPart&, const TextPart&) = default;
};

struct ToolCallPart {
  std::string id;
  std::string name;
  boost::json::value input;  // the call's arguments; null is a valid input
  ToolCallStatus status = ToolCallStatus::kOk;
  std::optional<std::string> summary;
  std::vector<FileRef> files;
  std::optional<ToolView> view;
  std::vector<WebSource> sources;
  std::optional<std::uint64_t> duration_ms;
  friend bool operator==(const ToolCallPart&, const ToolCallPart&) = default;
};

// One part of a message's content; tagged by `type` in JSON.
using ChatPart = std::variant<TextPart, ToolCallPart>;

// On the first message of an edited or regenerated tail: which tail (from 1) and how many.
struct MessageBranch {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
  friend bool operator==(const MessageBranch&, const MessageBranch&) = default;
};

// The earlier message a reply quotes. Only `message_id` is stored; the rest is filled from the
// quoted message when the reply is read.
struct MessageQuote {
  std::string message_id;
  std::optional<ActorRef> author;
  std::optional<std::string> author_name;
  std::optional<Instant> created_at;
  std::optional<std::string> excerpt;
  bool deleted = false;  // the quoted message is gone or no longer on the active line
  friend bool operator==(const MessageQuote&, const MessageQuote&) = default;
};

struct MessageOrigin {
  MessageSource source = MessageSource::kWeb;
  std::optional<std::string> platform_message_id;  // the Slack or Teams message it was posted as
  friend bool operator==(const MessageOrigin&, const MessageOrigin&) = default;
};

// A system message's content; the client words it in the reader's language.
struct SystemNotice {
  SystemNoticeKind kind = SystemNoticeKind::kJoined;
  std::optional<ActorRef> actor;
  std::vector<std::string> participants;  // participant keys
  std::optional<std::string> title;            // renamed: the new title
  std::optional<std::string> conversation_id;  // started_from: the conversation it links back to
  std::optional<std::string> channel_id;       // shared: the channel it moved into
  friend bool operator==(const SystemNotice&, const SystemNotice&) = default;
};

struct ReactionSummary {
  std::string emoji;
  std::vector<std::string> participants;  // participant keys, in the order they reacted
  friend bool operator==(const ReactionSummary&, const ReactionSummary&) = default;
};

// A summary of the model's reasoning; shown only to the person the turn acted for.
struct ChatThinking {
  std::string text;
  std::uint32_t before_part = 0;  // before parts[before_part], or after all parts when equal to their count
  std::optional<std::uint64_t> duration_ms;
  friend bool operator==(const ChatThinking&, const ChatThinking&) = default;
};

struct ChatMessage {
  std::string id;
  ChatRole role = ChatRole::kUser;
  std::vector<ChatPart> parts;
  Instant created_at;
  std::optional<std::string> model;
  std::vector<ChatAttachment> attachments;
  std::optional<MessageBranch> branch;
  std::optional<Feedback> feedback;
  std::vector<FileRef> file_links;
  std::optional<ActorRef> author;      // absent on messages stored before authors were recorded
  std::optional<ActorRef> acting_for;  // on an agent's message: whom its turn acted for
  std::optional<std::string> in_reply_to;
  std::optional<MessageQuote> quote;
  std::vector<std::string> mentions;  // participant keys, as checked by the server
  std::optional<Instant> edited_at;
  std::optional<Instant> deleted_at;  // a deleted message keeps its place as a tombstone
  std::optional<MessageOrigin> origin;
  std::optional<SystemNotice> notice;
  std::vector<ReactionSummary> reactions;  // filled in when read; stored without
  std::optional<ActorRef> stopped_by;
  std::optional<std::string> ask_id;
  std::vector<ChatThinking> thinking;
  std::optional<std::string> read_through;  // on an agent's reply: the last message its turn read
  std::optional<std::string> author_name;   // a platform_user author's name on Slack or Teams
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;

  [[nodiscard]] bool is_deleted() const { return deleted_at.has_value(); }
};

}  // namespace ruk::conversations

namespace ruk::store {
RUK_STORE_ENUM_WORDS(conversations::ChatRole, std::string_view("user"), std::string_view("assistant"),
                     std::string_view("system"));
RUK_STORE_ENUM_WORDS(conversations::ToolCallStatus, std::string_view("ok"), std::string_view("error"));
RUK_STORE_ENUM_WORDS(conversations::MessageSource, std::string_view("web"), std::string_view("native"),
                     std::string_view("api"), std::string_view("slack"), std::string_view("teams"),
                     std::string_view("email"));
RUK_STORE_ENUM_WORDS(conversations::SystemNoticeKind, std::string_view("invited"), std::string_view("joined"),
                     std::string_view("left"), std::string_view("removed"), std::string_view("renamed"),
                     std::string_view("shared"), std::string_view("started_from"),
                     std::string_view("agent_disabled"), std::string_view("agent_removed"));
RUK_STORE_ENUM_WORDS(conversations::DiffLineKind, std::string_view("context"), std::string_view("added"),
                     std::string_view("removed"));
}  // namespace ruk::store
