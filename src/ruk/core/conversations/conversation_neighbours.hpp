// What the conversation operations need of other areas (spaces, channels, chat integrations,
// previews, the queue, notifications, the live stream), behind one seam. The base class answers as
// the Local organisation needs, from the stores alone; the runtime installs the areas' own
// services as they land. Implementations are shared: safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/platform.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// The kinds of space access a conversation operation asks for.
enum class SpaceAccessKind : std::uint8_t {
  kRead,  // reading the space's conversations (any member; allowed in an archived space)
  kPost,  // posting and other changes (refused in an archived space)
};

// Where a mirrored channel thread also lives.
struct ConversationMirror {
  store::Platform platform = store::Platform::kSlack;
  std::optional<std::string> channel_name;
  std::uint32_t hidden_external_messages = 0;
  friend bool operator==(const ConversationMirror&, const ConversationMirror&) = default;
};

// A person the chat platform reports in a bound channel, with the user it is linked to.
struct LinkedPlatformMember {
  std::string platform_user_id;
  std::optional<std::string> user_id;
};

struct ConversationView;

struct TurnAgentChoice {
  std::optional<std::string> turn_agent;  // none when the asked agent went
  bool agent_gone = false;                // an agent the turn asks for is not offered by the space
};

class ConversationNeighbours {
 public:
  virtual ~ConversationNeighbours() = default;

  // The caller's access of the kind to a live space: the guard of organisations and spaces (404
  // "space", 403 "workspace_content_restricted" or "forbidden", 409 "workspace_archived" for
  // posting in an archived space).
  [[nodiscard]] virtual ConversationResult<void> require_space_access(const ConversationServices& services,
                                                                      const Caller& caller,
                                                                      const std::string& organisation_id,
                                                                      const std::string& space_id,
                                                                      SpaceAccessKind kind);
  // The space exists and is neither deleted nor being deleted (nor a share space of a deleted one).
  [[nodiscard]] virtual ConversationResult<bool> space_is_live(const ConversationServices& services,
                                                               const std::string& organisation_id,
                                                               const std::string& space_id);
  // The channel, its platform binding and its members; a channel that doesn't exist reads as gone.
  [[nodiscard]] virtual ConversationResult<ChannelAccess> load_channel_access(const ConversationServices& services,
                                                                             const std::string& organisation_id,
                                                                             const std::string& channel_id);
  // For a platform-bound channel: the person is still in the platform channel. The base passes.
  [[nodiscard]] virtual ConversationResult<void> confirm_platform_channel_member(
      const ConversationServices& services, const std::string& organisation_id, const std::string& binding_id,
      const std::string& user_id);
  // The names the mention links of `text` name, by participant key, as they are now.
  [[nodiscard]] virtual ConversationResult<std::map<std::string, std::string>> resolve_mention_names(
      const ConversationServices& services, const store::ConversationRecord& conversation, std::string_view text);
  // A message's text as one line of plain text, mention links shown as "@Name" by the names given,
  // cut to at most `max_chars` characters. The base: links by name, Markdown left as written,
  // white space runs as one space, a longer text cut with an ellipsis.
  [[nodiscard]] virtual std::string message_preview_text(std::string_view text, std::span<const FileRef> file_links,
                                                         const std::map<std::string, std::string>& names,
                                                         std::size_t max_chars);
  // The conversation as the caller sees it while conversations with people are on (their kind,
  // read state, the people they write with). The base: the record's own fields and its kind.
  [[nodiscard]] virtual ConversationResult<ConversationView> conversation_view_for_caller(
      const ConversationServices& services, const Caller& caller, const store::ConversationRecord& conversation,
      const ConversationAccess& access);
  // The live stream's current position (one counter for the whole hub); none while there is no hub.
  [[nodiscard]] virtual std::optional<std::uint64_t> stream_position();
  // Starts the conversation's next queued message when the chat is free. The base runs the advance.
  [[nodiscard]] virtual ConversationResult<void> advance_conversation_queue(const ConversationServices& services,
                                                                            const store::ConversationRecord& conversation);
  // Marks the person's unread notifications about the conversation read. The base has none.
  [[nodiscard]] virtual ConversationResult<void> mark_conversation_notifications_read(
      const ConversationServices& services, const std::string& organisation_id, const std::string& user_id,
      const std::string& conversation_id);
  // The mirror of a channel thread on Slack or Teams, from the chat mirror; none when unmirrored.
  [[nodiscard]] virtual ConversationResult<std::optional<ConversationMirror>> thread_mirror(
      const ConversationServices& services, const store::ConversationRecord& conversation);
  // ["display_name", "email"] for a person the identity provider provisions; else empty.
  [[nodiscard]] virtual ConversationResult<std::vector<std::string>> locked_profile_fields(
      const ConversationServices& services, const std::string& organisation_id, const std::string& user_id);
  // The platform people recorded for a binding that the mirror still counts.
  [[nodiscard]] virtual ConversationResult<std::vector<LinkedPlatformMember>> linked_platform_members(
      const ConversationServices& services, const std::string& organisation_id, const std::string& binding_id);
  // The agent a post's turn asks for, from the agent core's turn preparation: it may switch a
  // conversation whose agent the space no longer offers back to the built-in agent (clearing the
  // record's agent) and then reports the agent gone. The base answers the request unchanged.
  [[nodiscard]] virtual ConversationResult<TurnAgentChoice> agents_for_turn(const ConversationServices& services,
                                                                            store::ConversationRecord& conversation,
                                                                            const std::optional<std::string>& agent_id);
  // Stores a started queue entry as the author's message and queues its turn under `run_id`, which
  // already holds the conversation. The base refuses (503 "agent_unavailable") until delivery is
  // plugged in, so an advance puts the entry back and pauses rather than losing it.
  [[nodiscard]] virtual ConversationResult<void> deliver_queued_message(const ConversationServices& services,
                                                                        const store::ConversationRecord& conversation,
                                                                        const store::QueuedMessageRecord& entry,
                                                                        const std::string& run_id);
  // The ids of the agents the space's agent setup enables ("ruk" needs none). The base: the agents
  // installed for the space, until the packages area answers with its setup.
  [[nodiscard]] virtual ConversationResult<std::vector<std::string>> enabled_space_agent_ids(
      const ConversationServices& services, const std::string& organisation_id, const std::string& space_id);
  // Whether the user can act (a principal can be built for them): an active person of the organisation.
  [[nodiscard]] virtual ConversationResult<bool> user_can_act(const ConversationServices& services,
                                                              const std::string& organisation_id,
                                                              const std::string& user_id);
};

}  // namespace ruk::conversations
