#include "ruk/core/conversations/conversation_queue.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruk/base/ids.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {
namespace {

using store::QueuedMessageRecord;
using store::QueueWriteOutcome;

ConversationError queue_full_error() {
  return ConversationError::refusal(409, "queue_full",
                                    fmt::format("a chat holds at most {} queued messages", kQueueLimit));
}

ConversationError queue_full_for_person_error() {
  return ConversationError::refusal(409, "queue_full_for_person",
                                    fmt::format("one person queues at most {} messages in a chat", kQueueLimitPerAuthor));
}

ConversationError version_conflict_error() {
  return ConversationError::refusal(409, "version_conflict",
                                    "the queue changed since you read it; reload it and try again");
}

ConversationError no_longer_queued_error() {
  return ConversationError::refusal(409, "queued_message_started",
                                    "this message is no longer queued: it has started (or was removed)");
}

ConversationError not_your_entry_error() {
  return ConversationError::refusal(403, "not_your_queued_message",
                                    "only the person who queued a message edits or removes it");
}

// Events name the acting person; a service identity's change is announced without one.
std::optional<std::string_view> actor_of(const Caller& caller) {
  if (caller.service_identity) return std::nullopt;
  return caller.user_id();
}

store::OutboxEvent added_event(const Caller& caller, const store::ConversationRecord& conversation,
                               const QueuedMessageRecord& entry, std::size_t queue_length) {
  events::PayloadMessage<events::PayloadKind::conversation_queued_message_added> added;
  added.set_conversation_id(conversation.id);
  added.set_queued_message_id(entry.id);
  added.set_queue_length(static_cast<std::uint32_t>(queue_length));
  added.set_source(std::string(store::to_text(entry.source)));
  added.set_attachments_count(static_cast<std::uint32_t>(entry.attachments.size()));
  return domain::conversation_event(
      actor_of(caller), conversation,
      events::Payload::of<events::PayloadKind::conversation_queued_message_added>(std::move(added)));
}

store::OutboxEvent removed_event(std::optional<std::string_view> actor, const store::ConversationRecord& conversation,
                                 const std::string& entry_id) {
  events::PayloadMessage<events::PayloadKind::conversation_queued_message_removed> removed;
  removed.set_conversation_id(conversation.id);
  removed.set_queued_message_id(entry_id);
  return domain::conversation_event(
      actor, conversation,
      events::Payload::of<events::PayloadKind::conversation_queued_message_removed>(std::move(removed)));
}

ConversationResult<store::QueueSnapshot> list_queue(const ConversationServices& services,
                                                    const std::string& organisation_id,
                                                    const std::string& conversation_id) {
  return from_store(services.stores.conversation_ux_store->list_queued_messages(organisation_id, conversation_id));
}

// The snapshot is in queue order: a normal entry goes after the last, a front entry before the first.
std::int64_t back_position(const store::QueueSnapshot& queue) {
  return queue.messages.empty() ? 0 : queue.messages.back().position + 1;
}
std::int64_t front_position(const store::QueueSnapshot& queue) {
  return queue.messages.empty() ? 0 : queue.messages.front().position - 1;
}

std::size_t counted_entries(const store::QueueSnapshot& queue, const std::string* author_id) {
  return static_cast<std::size_t>(std::ranges::count_if(queue.messages, [&](const QueuedMessageRecord& m) {
    return !m.follow_up_of && (author_id == nullptr || m.author_id == *author_id);
  }));
}

const QueuedMessageRecord* find_entry(const store::QueueSnapshot& queue, const std::string& entry_id) {
  const auto it = std::ranges::find(queue.messages, entry_id, &QueuedMessageRecord::id);
  return it == queue.messages.end() ? nullptr : &*it;
}

// The entry's identity as its author acted: a person, or a service identity through its key.
void stamp_author(QueuedMessageRecord& record, const Caller& caller, const store::ConversationRecord& conversation,
                  Instant now) {
  record.id = new_uuid_v7_string();
  record.organisation_id = conversation.organisation_id;
  record.conversation_id = conversation.id;
  record.author_id = caller.user_id();
  record.principal_type = caller.service_identity ? store::MemberType::kServiceIdentity : store::MemberType::kUser;
  record.api_key_id = caller.api_key_id;
  record.version = 1;
  record.created_at = now;
  record.updated_at = now;
}

}  // namespace

std::vector<store::ChatAttachment> queued_attachments(std::span<const ResolvedFile> files) {
  std::vector<store::ChatAttachment> out;
  out.reserve(files.size());
  for (const auto& f : files) out.push_back(store::ChatAttachment{f.file_id, f.name});
  return out;
}

ConversationResult<QueueState> get_conversation_queue(const ConversationServices& services,
                                                      const store::ConversationRecord& conversation) {
  return queue_state(RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id)));
}

ConversationResult<QueuedMessageRecord> queue_message(const ConversationServices& services, const Caller& caller,
                                                      const store::ConversationRecord& conversation,
                                                      QueuedMessageInput input) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  if (input.client_message_id) {
    const auto same = std::ranges::find(queue.messages, input.client_message_id, &QueuedMessageRecord::client_message_id);
    if (same != queue.messages.end()) return *same;
  }
  if (counted_entries(queue, nullptr) >= kQueueLimit) return fail(queue_full_error());
  if (RUK_TRY(release_gate_open(services)) && counted_entries(queue, &caller.user_id()) >= kQueueLimitPerAuthor) {
    return fail(queue_full_for_person_error());
  }

  QueuedMessageRecord record;
  stamp_author(record, caller, conversation, services.now());
  record.text = std::move(input.text);
  record.attachments = std::move(input.attachments);
  record.model = std::move(input.model);
  record.agent_id = std::move(input.agent_id);
  record.context = std::move(input.context);
  record.client_message_id = std::move(input.client_message_id);
  record.source = input.source;
  record.relay = std::move(input.relay);
  record.shared_sources_only = input.shared_sources_only;
  record.mentions = std::move(input.mentions);
  record.quote = std::move(input.quote);
  record.turn_agents = std::move(input.turn_agents);
  record.interface_locale = input.interface_locale;
  record.resume_ask_id = std::move(input.resume_ask_id);
  // A resumed ask continues the turn it interrupted, so it goes before what waits.
  record.position = record.resume_ask_id ? front_position(queue) : back_position(queue);

  const store::OutboxEvent events[] = {added_event(caller, conversation, record, queue.messages.size() + 1)};
  RUK_CHECK(from_store(services.stores.conversation_ux_store->enqueue_message(record, events)));
  return record;
}

ConversationResult<void> queue_follow_up(const ConversationServices& services, const Caller& caller,
                                         const store::ConversationRecord& conversation,
                                         const std::string& posted_message_id,
                                         std::vector<std::string> further_agents) {
  if (further_agents.empty()) return {};
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));

  QueuedMessageRecord record;
  stamp_author(record, caller, conversation, services.now());
  record.source = caller.service_identity ? store::QueueSource::kApi : store::QueueSource::kWeb;
  record.turn_agents = std::move(further_agents);
  record.follow_up_of = posted_message_id;
  record.position = front_position(queue);

  const store::OutboxEvent events[] = {added_event(caller, conversation, record, queue.messages.size() + 1)};
  return from_store(services.stores.conversation_ux_store->enqueue_message(record, events));
}

ConversationResult<void> require_queued_message_author(const ConversationServices& services, const Caller& caller,
                                                       const QueuedMessageRecord& entry) {
  if (entry.author_id == caller.user_id()) return {};
  if (RUK_TRY(release_gate_open(services))) return fail(not_your_entry_error());
  return {};
}

ConversationResult<QueuedMessageRecord> edit_queued_message(const ConversationServices& services, const Caller& caller,
                                                            const store::ConversationRecord& conversation,
                                                            const std::string& entry_id, std::string text,
                                                            std::vector<store::ChatAttachment> attachments,
                                                            std::int64_t read_version) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  const QueuedMessageRecord* entry = find_entry(queue, entry_id);
  if (entry == nullptr) return fail(no_longer_queued_error());
  RUK_CHECK(require_queued_message_author(services, caller, *entry));
  if (entry->version != read_version) return fail(version_conflict_error());

  QueuedMessageRecord record = *entry;
  record.text = std::move(text);
  record.attachments = std::move(attachments);
  record.version = read_version + 1;
  record.updated_at = services.now();

  events::PayloadMessage<events::PayloadKind::conversation_queued_message_updated> updated;
  updated.set_conversation_id(conversation.id);
  updated.set_queued_message_id(record.id);
  updated.set_version(record.version);
  const store::OutboxEvent events[] = {domain::conversation_event(
      actor_of(caller), conversation,
      events::Payload::of<events::PayloadKind::conversation_queued_message_updated>(std::move(updated)))};
  switch (RUK_TRY(
      from_store(services.stores.conversation_ux_store->update_queued_message(record, read_version, events)))) {
    case QueueWriteOutcome::kApplied:
      return record;
    case QueueWriteOutcome::kVersionChanged:
      return fail(version_conflict_error());
    case QueueWriteOutcome::kNotQueued:
      break;
  }
  return fail(no_longer_queued_error());
}

ConversationResult<void> withdraw_queued_message(const ConversationServices& services, const Caller& caller,
                                                 const store::ConversationRecord& conversation,
                                                 const std::string& entry_id) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  const QueuedMessageRecord* entry = find_entry(queue, entry_id);
  if (entry == nullptr) return fail(ConversationError::not_found("queued message"));
  RUK_CHECK(require_queued_message_author(services, caller, *entry));
  const store::OutboxEvent events[] = {removed_event(actor_of(caller), conversation, entry_id)};
  const auto outcome = RUK_TRY(from_store(services.stores.conversation_ux_store->remove_queued_message(
      conversation.organisation_id, conversation.id, entry_id, events)));
  if (outcome != QueueWriteOutcome::kApplied) return fail(ConversationError::not_found("queued message"));
  return {};
}

ConversationResult<QueueState> reorder_conversation_queue(const ConversationServices& services,
                                                          const store::ConversationRecord& conversation,
                                                          std::span<const std::string> ids) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  std::vector<std::string> given(ids.begin(), ids.end());
  std::vector<std::string> listed;
  listed.reserve(queue.messages.size());
  for (const auto& m : queue.messages) listed.push_back(m.id);
  std::ranges::sort(given);
  std::ranges::sort(listed);
  // Same count and same ids: nothing missing, unknown or given twice.
  if (given != listed) return fail(version_conflict_error());

  std::vector<store::QueueOrderEntry> order;
  order.reserve(ids.size());
  for (const auto& id : ids) order.push_back({id, find_entry(queue, id)->version});

  events::PayloadMessage<events::PayloadKind::conversation_queue_reordered> reordered;
  reordered.set_conversation_id(conversation.id);
  reordered.set_queue_length(static_cast<std::uint32_t>(order.size()));
  const store::OutboxEvent events[] = {domain::conversation_event(
      std::nullopt, conversation,
      events::Payload::of<events::PayloadKind::conversation_queue_reordered>(std::move(reordered)))};
  const auto outcome = RUK_TRY(from_store(services.stores.conversation_ux_store->reorder_queue(
      conversation.organisation_id, conversation.id, order, events)));
  if (outcome != QueueWriteOutcome::kApplied) return fail(version_conflict_error());
  return get_conversation_queue(services, conversation);
}

ConversationResult<std::size_t> remove_participant_queued_messages(const ConversationServices& services,
                                                                   const store::ConversationRecord& conversation,
                                                                   const std::optional<std::string>& user_id,
                                                                   const std::optional<std::string>& agent_id) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  const auto matches = [&](const QueuedMessageRecord& m) {
    if (user_id && m.author_id == *user_id) return true;
    if (!agent_id) return false;
    const std::optional<std::string>& target =
        m.turn_agents.empty() ? conversation.agent_id : std::optional<std::string>(m.turn_agents.front());
    return target == agent_id;
  };
  std::size_t removed = 0;
  for (const auto& m : queue.messages) {
    if (!matches(m)) continue;
    const store::OutboxEvent events[] = {removed_event(std::nullopt, conversation, m.id)};
    const auto outcome = RUK_TRY(from_store(services.stores.conversation_ux_store->remove_queued_message(
        conversation.organisation_id, conversation.id, m.id, events)));
    if (outcome == QueueWriteOutcome::kApplied) ++removed;
  }
  return removed;
}

ConversationResult<bool> pause_queue_after_failure(const ConversationServices& services,
                                                   const std::string& organisation_id,
                                                   const std::string& conversation_id, const std::string& run_id,
                                                   store::QueuePauseReason reason) {
  const auto queue = RUK_TRY(list_queue(services, organisation_id, conversation_id));
  if (queue.messages.empty() || queue.paused_reason) return false;
  const auto conversation =
      RUK_TRY(from_store(services.stores.conversation_store->get_conversation(organisation_id, conversation_id)));
  if (!conversation) return false;

  const store::OutboxEvent events[] = {queue_paused_event(*conversation, run_id, reason)};
  RUK_CHECK(from_store(
      services.stores.conversation_ux_store->set_queue_paused(organisation_id, conversation_id, reason, events)));
  return true;
}

ConversationResult<std::optional<std::string>> chat_agent_for_message(const store::ConversationRecord& conversation,
                                                                      const std::optional<std::string>& requested) {
  if (!requested) return conversation.agent_id;
  const bool allowed = conversation.agent_id ? *conversation.agent_id == *requested : conversation.message_count == 0;
  if (!allowed) {
    return fail(ConversationError::refusal(
        422, "invalid_agent", "a chat keeps the agent its first message chose; start a new chat for another agent"));
  }
  return requested;
}

TurnAgents effective_turn_agents(std::span<const std::string> ids, std::span<const std::string> offered) {
  TurnAgents out;
  for (const auto& id : ids) {
    const bool kept = id == kBuiltInAgentId || std::ranges::find(offered, id) != offered.end();
    if (!kept) out.replaced = true;
    std::string agent = kept ? id : std::string(kBuiltInAgentId);
    if (std::ranges::find(out.agents, agent) == out.agents.end()) out.agents.push_back(std::move(agent));
  }
  return out;
}

bool is_droppable_start_error(const ConversationError& error) {
  return !error.store && (error.status == 403 || error.status == 404) && error.code != "invalid_agent";
}

ConversationResult<std::optional<StartedQueuedMessage>> resume_conversation_queue(
    const ConversationServices& services, const store::ConversationRecord& conversation) {
  const auto queue = RUK_TRY(list_queue(services, conversation.organisation_id, conversation.id));
  if (queue.paused_reason) {
    events::PayloadMessage<events::PayloadKind::conversation_queue_resumed> resumed;
    resumed.set_conversation_id(conversation.id);
    const store::OutboxEvent events[] = {domain::conversation_event(
        std::nullopt, conversation,
        events::Payload::of<events::PayloadKind::conversation_queue_resumed>(std::move(resumed)))};
    RUK_CHECK(from_store(services.stores.conversation_ux_store->set_queue_paused(
        conversation.organisation_id, conversation.id, std::nullopt, events)));
  }
  return advance_queue(services, conversation.organisation_id, conversation.id);
}

}  // namespace ruk::conversations
