// A conversation's queue of messages waiting for its single agent run: reading it, queueing a
// message or a further agent's follow-up turn, editing, withdrawing and reordering entries (each
// guarded by the entries' versions), clearing a leaving participant's entries, and pausing and
// resuming it. Every change is one store write with the event that announces it. Safe from any
// thread; no lock is held here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/conversations/conversation_views.hpp"
#include "ruk/core/conversations/queue_advance.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Entries without `follow_up_of` a conversation holds, and (with the people gate open) one author.
inline constexpr std::size_t kQueueLimit = 20;
inline constexpr std::size_t kQueueLimitPerAuthor = 10;

// What the author asks of a queued message; the queue fills in the rest (id, author, place,
// version, times).
struct QueuedMessageInput {
  std::string text = {};  // trimmed, not empty and at most 20,000 characters: the caller checked it
  std::vector<store::ChatAttachment> attachments = {};
  std::optional<std::string> model = std::nullopt;
  std::optional<std::string> agent_id = std::nullopt;
  store::MessageContext context = {};
  std::optional<std::string> client_message_id = std::nullopt;
  store::QueueSource source = store::QueueSource::kWeb;
  std::optional<store::ChatTarget> relay = std::nullopt;
  bool shared_sources_only = false;
  std::vector<std::string> mentions = {};
  std::optional<std::string> quote = std::nullopt;
  std::vector<std::string> turn_agents = {};
  std::optional<store::Locale> interface_locale = std::nullopt;
  // The ask whose answer this turn resumes; such an entry goes before the first one.
  std::optional<std::string> resume_ask_id = std::nullopt;
};

// A file the caller resolved for a message, as the queue keeps it.
struct ResolvedFile {
  std::string file_id;
  std::string name;
};
[[nodiscard]] std::vector<store::ChatAttachment> queued_attachments(std::span<const ResolvedFile> files);

[[nodiscard]] ConversationResult<QueueState> get_conversation_queue(const ConversationServices& services,
                                                                    const store::ConversationRecord& conversation);

// The new entry, or the waiting entry with the same client message id (then nothing is written
// and no limit applies). 409 "queue_full" / "queue_full_for_person" over the limits.
[[nodiscard]] ConversationResult<store::QueuedMessageRecord> queue_message(
    const ConversationServices& services, const Caller& caller, const store::ConversationRecord& conversation,
    QueuedMessageInput input);

// Queues the turns of the further agents a posted message named, before the first entry; no limit.
[[nodiscard]] ConversationResult<void> queue_follow_up(const ConversationServices& services, const Caller& caller,
                                                       const store::ConversationRecord& conversation,
                                                       const std::string& posted_message_id,
                                                       std::vector<std::string> further_agents);

// Only the author changes an entry while the people gate is open: else 403 "not_your_queued_message".
[[nodiscard]] ConversationResult<void> require_queued_message_author(const ConversationServices& services,
                                                                     const Caller& caller,
                                                                     const store::QueuedMessageRecord& entry);

// New text and attachments for a waiting entry the caller read at `read_version`.
[[nodiscard]] ConversationResult<store::QueuedMessageRecord> edit_queued_message(
    const ConversationServices& services, const Caller& caller, const store::ConversationRecord& conversation,
    const std::string& entry_id, std::string text, std::vector<store::ChatAttachment> attachments,
    std::int64_t read_version);

[[nodiscard]] ConversationResult<void> withdraw_queued_message(const ConversationServices& services,
                                                               const Caller& caller,
                                                               const store::ConversationRecord& conversation,
                                                               const std::string& entry_id);

// `ids` must name exactly the waiting entries, in the wanted order.
[[nodiscard]] ConversationResult<QueueState> reorder_conversation_queue(const ConversationServices& services,
                                                                        const store::ConversationRecord& conversation,
                                                                        std::span<const std::string> ids);

// Removes the waiting entries a leaving person wrote, or that a leaving agent would answer; answers
// how many were removed. Entry by entry: a store error stops it after those already removed.
[[nodiscard]] ConversationResult<std::size_t> remove_participant_queued_messages(
    const ConversationServices& services, const store::ConversationRecord& conversation,
    const std::optional<std::string>& user_id, const std::optional<std::string>& agent_id);

// Pauses a queue with waiting entries after a run ended with `reason`; an empty or already paused
// queue is left alone. Answers whether it paused.
[[nodiscard]] ConversationResult<bool> pause_queue_after_failure(const ConversationServices& services,
                                                                 const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const std::string& run_id,
                                                                 store::QueuePauseReason reason);

// The chat's agent for a new message asking for `requested`: a chat keeps the agent its first
// message chose (422 "invalid_agent" for another one).
[[nodiscard]] ConversationResult<std::optional<std::string>> chat_agent_for_message(
    const store::ConversationRecord& conversation, const std::optional<std::string>& requested);

struct TurnAgents {
  std::vector<std::string> agents;
  bool replaced = false;  // an agent the space does not offer was replaced by the built-in one
};
// Keeps "ruk" and the offered ids, turns any other into "ruk", and drops repeats; order kept.
[[nodiscard]] TurnAgents effective_turn_agents(std::span<const std::string> ids, std::span<const std::string> offered);

// A failed start that drops the entry rather than pausing the queue: the author may no longer
// write there, or something it names is gone (403 or 404, but never an invalid agent).
[[nodiscard]] bool is_droppable_start_error(const ConversationError& error);

// Clears a pause (announcing it only when one was set), then advances the queue.
[[nodiscard]] ConversationResult<std::optional<StartedQueuedMessage>> resume_conversation_queue(
    const ConversationServices& services, const store::ConversationRecord& conversation);

}  // namespace ruk::conversations
