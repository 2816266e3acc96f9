// The queue advance: whenever a conversation may be free it claims the conversation's single run
// under a new run id, marks the first waiting entry started by that run and hands it to delivery;
// when a turn ends its run is released and the next entry starts, or, after a failed, interrupted
// or stopped turn, the queue pauses. Several advances may race: the run claim lets one start an
// entry and the version-checked mark keeps an entry changed meanwhile from starting. Safe from any
// thread; no lock is held here.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

struct StartedQueuedMessage {
  std::string id;  // the entry's
  std::string run_id;
  friend bool operator==(const StartedQueuedMessage&, const StartedQueuedMessage&) = default;
};

// "conversation.queue_paused": the run whose end (or failed start) paused the queue, and why.
[[nodiscard]] store::OutboxEvent queue_paused_event(const store::ConversationRecord& conversation,
                                                    const std::string& run_id, store::QueuePauseReason reason);

// Starts the first waiting entry when the queue is not paused and the run is free (a stale holder
// is taken over); none when nothing started. A failure after the claim releases the run.
[[nodiscard]] ConversationResult<std::optional<StartedQueuedMessage>> advance_queue(
    const ConversationServices& services, const std::string& organisation_id, const std::string& conversation_id);

// With `run_id` already holding the conversation: tries the waiting entries in order until one is
// delivered. An invalid agent or a droppable failure (people gate open) skips the entry; any other
// failure puts it back at its place with its version raised and pauses the queue "failed".
[[nodiscard]] ConversationResult<std::optional<StartedQueuedMessage>> start_next_queued_message(
    const ConversationServices& services, const store::ConversationRecord& conversation, const std::string& run_id);

// The end of a turn: a failure pauses a queue with waiting entries and releases the run (pausing
// once more for an entry queued meanwhile); a normal end releases the run and advances.
[[nodiscard]] ConversationResult<void> finish_run_and_advance(const ConversationServices& services,
                                                              const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const std::string& run_id,
                                                              std::optional<store::QueuePauseReason> failure);

}  // namespace ruk::conversations
