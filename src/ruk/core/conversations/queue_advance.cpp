#include "ruk/core/conversations/queue_advance.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_queue.hpp"
#include "ruk/core/conversations/conversation_runs.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/message_post.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {
namespace {

constexpr int kClaimAttempts = 2;

using Started = std::optional<StartedQueuedMessage>;

// Whether the queue may start an entry on its own: not paused, and something waits.
bool queue_can_start(const store::QueueSnapshot& queue) { return !queue.paused_reason && !queue.messages.empty(); }

store::OutboxEvent started_event(const store::ConversationRecord& conversation, const std::string& entry_id,
                                 const std::string& run_id) {
  events::PayloadMessage<events::PayloadKind::conversation_queued_message_started> started;
  started.set_conversation_id(conversation.id);
  started.set_queued_message_id(entry_id);
  started.set_run_id(run_id);
  return domain::conversation_event(
      std::nullopt, conversation,
      events::Payload::of<events::PayloadKind::conversation_queued_message_started>(std::move(started)));
}

// Claims the conversation's run for `run_id`, taking a stale holder over; false when a live run holds it.
ConversationResult<bool> claim_run(const ConversationServices& services, const store::ConversationRecord& conversation,
                                   const std::string& run_id) {
  auto& runs = *services.stores.conversation_store;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const store::StoredClaim claim{run_id, std::nullopt, services.now()};
    const auto holder =
        RUK_TRY(from_store(runs.claim_conversation_run(conversation.organisation_id, conversation.id, claim)));
    if (!holder) return true;
    // A live holder advances the queue itself when its turn ends.
    if (!RUK_TRY(is_run_claim_stale(services, *holder))) return false;
    RUK_CHECK(from_store(runs.release_conversation_claim(conversation.organisation_id, conversation.id, *holder)));
  }
  return false;
}

// The failed start goes back to its place with a raised version, and the queue waits for a person.
ConversationResult<void> put_back_and_pause(const ConversationServices& services,
                                            const store::ConversationRecord& conversation,
                                            store::QueuedMessageRecord entry, const std::string& run_id) {
  entry.version += 1;
  entry.updated_at = services.now();
  auto& queue = *services.stores.conversation_ux_store;
  RUK_CHECK(from_store(queue.enqueue_message(entry, {})));
  const store::OutboxEvent events[] = {queue_paused_event(conversation, run_id, store::QueuePauseReason::kFailed)};
  return from_store(queue.set_queue_paused(conversation.organisation_id, conversation.id,
                                           store::QueuePauseReason::kFailed, events));
}

}  // namespace

store::OutboxEvent queue_paused_event(const store::ConversationRecord& conversation, const std::string& run_id,
                                      store::QueuePauseReason reason) {
  events::PayloadMessage<events::PayloadKind::conversation_queue_paused> paused;
  paused.set_conversation_id(conversation.id);
  paused.set_run_id(run_id);
  paused.set_reason(std::string(store::to_text(reason)));
  return domain::conversation_event(
      std::nullopt, conversation,
      events::Payload::of<events::PayloadKind::conversation_queue_paused>(std::move(paused)));
}

ConversationResult<Started> start_next_queued_message(const ConversationServices& services,
                                                      const store::ConversationRecord& conversation,
                                                      const std::string& run_id) {
  auto& queue_store = *services.stores.conversation_ux_store;
  for (;;) {
    const auto queue =
        RUK_TRY(from_store(queue_store.list_queued_messages(conversation.organisation_id, conversation.id)));
    if (!queue_can_start(queue)) return Started{};
    const store::QueuedMessageRecord& entry = queue.messages.front();
    const store::OutboxEvent events[] = {started_event(conversation, entry.id, run_id)};
    const auto marked = RUK_TRY(from_store(queue_store.mark_queued_message_started(entry, run_id, events)));
    if (marked != store::QueueWriteOutcome::kApplied) continue;  // changed or taken meanwhile: read again

    auto delivered = services.neighbours->deliver_queued_message(services, conversation, entry, run_id);
    if (delivered) return Started(StartedQueuedMessage{entry.id, run_id});

    const ConversationError& error = delivered.error();
    if (!error.store && error.code == "invalid_agent") {
      if (RUK_TRY(release_gate_open(services))) {
        // The entry stays marked, so it never starts again; the people in the chat learn why.
        std::optional<std::string> agent =
            entry.turn_agents.empty() ? conversation.agent_id : std::optional(entry.turn_agents.front());
        if (agent) {
          if (!parse_participant_key(*agent)) *agent = participant_key(ParticipantType::kAgent, *agent);
          store::ConversationRecord copy = conversation;
          RUK_CHECK(post_agent_disabled_notice(services, copy, std::span(&*agent, 1)));
        }
        continue;
      }
    } else if (is_droppable_start_error(error)) {
      if (RUK_TRY(release_gate_open(services))) continue;
    }
    RUK_CHECK(put_back_and_pause(services, conversation, entry, run_id));
    return Started{};
  }
}

ConversationResult<Started> advance_queue(const ConversationServices& services, const std::string& organisation_id,
                                          const std::string& conversation_id) {
  const auto queue = RUK_TRY(
      from_store(services.stores.conversation_ux_store->list_queued_messages(organisation_id, conversation_id)));
  if (!queue_can_start(queue)) return Started{};
  const auto conversation =
      RUK_TRY(from_store(services.stores.conversation_store->get_conversation(organisation_id, conversation_id)));
  if (!conversation) return Started{};
  const std::string run_id = new_uuid_v7_string();
  if (!RUK_TRY(claim_run(services, *conversation, run_id))) return Started{};

  auto started = start_next_queued_message(services, *conversation, run_id);
  if (started && *started) return started;  // the run now belongs to the started turn
  RUK_CHECK(from_store(services.stores.conversation_store->delete_conversation_run(organisation_id, conversation_id,
                                                                                   run_id)));
  return started;
}

ConversationResult<void> finish_run_and_advance(const ConversationServices& services,
                                                const std::string& organisation_id,
                                                const std::string& conversation_id, const std::string& run_id,
                                                std::optional<store::QueuePauseReason> failure) {
  auto& runs = *services.stores.conversation_store;
  if (!failure) {
    RUK_CHECK(from_store(runs.delete_conversation_run(organisation_id, conversation_id, run_id)));
    RUK_CHECK(advance_queue(services, organisation_id, conversation_id));
    return {};
  }
  const auto paused = pause_queue_after_failure(services, organisation_id, conversation_id, run_id, *failure);
  RUK_CHECK(from_store(runs.delete_conversation_run(organisation_id, conversation_id, run_id)));
  if (!paused) return fail(paused.error());
  // An entry queued while the run was being released is held as well.
  RUK_CHECK(pause_queue_after_failure(services, organisation_id, conversation_id, run_id, *failure));
  return {};
}

}  // namespace ruk::conversations
