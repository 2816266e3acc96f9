#include "ruk/core/store/memory/memory_conversation_ux_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/state/conversation_state.hpp"
#include "ruk/core/store/memory/state/conversation_ux_state.hpp"

namespace ruk::store::memory {

namespace {

// The waiting entry of a queued message, or null.
QueueEntry* waiting_entry(ConversationUxState& s, const std::string& organisation_id,
                          const std::string& conversation_id, const std::string& message_id) {
  auto queue = s.queued_messages.find(ConversationPair{organisation_id, conversation_id});
  if (queue == s.queued_messages.end()) return nullptr;
  auto found = queue->second.find(message_id);
  if (found == queue->second.end() || found->second.started_run_id) return nullptr;
  return &found->second;
}

}  // namespace

MemoryConversationUxStore::MemoryConversationUxStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ConversationUxState>()), conversations_(store->area<ConversationState>()) {}

StoreResult<QueueSnapshot> MemoryConversationUxStore::list_queued_messages(const std::string& organisation_id,
                                                                          const std::string& conversation_id) {
  return state_.locked([&](ConversationUxState& s) {
    const ConversationPair key{organisation_id, conversation_id};
    QueueSnapshot listing;
    if (auto queue = s.queued_messages.find(key); queue != s.queued_messages.end())
      for (const auto& [id, entry] : queue->second)
        if (!entry.started_run_id) listing.messages.push_back(entry.record);
    std::sort(listing.messages.begin(), listing.messages.end(),
              [](const QueuedMessageRecord& a, const QueuedMessageRecord& b) {
                return std::tie(a.position, a.id) < std::tie(b.position, b.id);
              });
    if (auto paused = s.pause_reasons.find(key); paused != s.pause_reasons.end())
      listing.paused_reason = paused->second;
    return listing;
  });
}

StoreResult<void> MemoryConversationUxStore::enqueue_message(const QueuedMessageRecord& record,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    s.queued_messages[ConversationPair{record.organisation_id, record.conversation_id}].insert_or_assign(
        record.id, QueueEntry{record, std::nullopt});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<QueueWriteOutcome> MemoryConversationUxStore::update_queued_message(const QueuedMessageRecord& record,
                                                                                 std::int64_t expected_version,
                                                                                 std::span<const OutboxEvent> events) {
  return state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    QueueEntry* entry = waiting_entry(s, record.organisation_id, record.conversation_id, record.id);
    if (!entry) return QueueWriteOutcome::kNotQueued;
    if (entry->record.version != expected_version) return QueueWriteOutcome::kVersionChanged;
    entry->record = record;
    lock.append_outbox(events);
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> MemoryConversationUxStore::remove_queued_message(const std::string& organisation_id,
                                                                                const std::string& conversation_id,
                                                                                const std::string& message_id,
                                                                                std::span<const OutboxEvent> events) {
  return state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    if (!waiting_entry(s, organisation_id, conversation_id, message_id)) return QueueWriteOutcome::kNotQueued;
    s.queued_messages[ConversationPair{organisation_id, conversation_id}].erase(message_id);
    lock.append_outbox(events);
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> MemoryConversationUxStore::reorder_queue(
    const std::string& organisation_id, const std::string& conversation_id,
    std::span<const QueueOrderEntry> order, std::span<const OutboxEvent> events) {
  return state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    for (const auto& [id, version] : order) {
      const QueueEntry* entry = waiting_entry(s, organisation_id, conversation_id, id);
      if (!entry || entry->record.version != version) return QueueWriteOutcome::kVersionChanged;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      QueueEntry* entry = waiting_entry(s, organisation_id, conversation_id, order[i].id);
      entry->record.position = static_cast<std::int64_t>(i);
      entry->record.version += 1;
    }
    lock.append_outbox(events);
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> MemoryConversationUxStore::mark_queued_message_started(
    const QueuedMessageRecord& record, const std::string& run_id, std::span<const OutboxEvent> events) {
  return state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    auto queue = s.queued_messages.find(ConversationPair{record.organisation_id, record.conversation_id});
    if (queue == s.queued_messages.end()) return QueueWriteOutcome::kNotQueued;
    auto found = queue->second.find(record.id);
    if (found == queue->second.end()) return QueueWriteOutcome::kNotQueued;
    QueueEntry& entry = found->second;
    if (entry.started_run_id)
      return *entry.started_run_id == run_id ? QueueWriteOutcome::kApplied : QueueWriteOutcome::kNotQueued;
    if (entry.record.version != record.version) return QueueWriteOutcome::kVersionChanged;
    entry.started_run_id = run_id;
    lock.append_outbox(events);
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<void> MemoryConversationUxStore::set_queue_paused(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const std::optional<QueuePauseReason>& reason,
                                                              std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    const ConversationPair key{organisation_id, conversation_id};
    if (reason)
      s.pause_reasons.insert_or_assign(key, *reason);
    else
      s.pause_reasons.erase(key);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<ForkRecord>> MemoryConversationUxStore::list_forks(const std::string& organisation_id,
                                                                           const std::string& conversation_id) {
  return state_.locked([&](ConversationUxState& s) {
    std::vector<ForkRecord> out;
    if (auto forks = s.forks.find(ConversationPair{organisation_id, conversation_id});
        forks != s.forks.end())
      for (const auto& [key, fork] : forks->second) out.push_back(fork);
    return out;
  });
}

StoreResult<void> MemoryConversationUxStore::apply_branch_change(const std::string& organisation_id,
                                                       const std::string& conversation_id, const BranchChange& change,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    auto& messages = conversations_.in(lock).messages[conversation_key(organisation_id, conversation_id)];
    std::erase_if(messages, [&](const StoredMessage& m) {
      const auto same_seq = [&](const StoredMessage& n) { return n.seq == m.seq; };
      return std::find(change.delete_messages.begin(), change.delete_messages.end(), m.seq) != change.delete_messages.end() ||
             std::any_of(change.put_messages.begin(), change.put_messages.end(), same_seq);
    });
    messages.insert(messages.end(), change.put_messages.begin(), change.put_messages.end());

    auto& forks = s.forks[ConversationPair{organisation_id, conversation_id}];
    for (const auto& key : change.delete_forks) forks.erase(std::pair(key.fork_seq, key.variant));
    for (const auto& fork : change.put_forks) forks.insert_or_assign(std::pair(fork.fork_seq, fork.variant), fork);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<FeedbackRecord>> MemoryConversationUxStore::list_user_feedback(
    const std::string& organisation_id, const std::string& conversation_id, const std::string& user_id) {
  return state_.locked([&](ConversationUxState& s) {
    std::vector<FeedbackRecord> out;
    if (auto feedback = s.feedback.find(ConversationPair{organisation_id, conversation_id});
        feedback != s.feedback.end())
      for (const auto& [key, record] : feedback->second)
        if (record.user_id == user_id) out.push_back(record);
    return out;
  });
}

StoreResult<void> MemoryConversationUxStore::put_feedback(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const FeedbackRecord& record,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    s.feedback[ConversationPair{organisation_id, conversation_id}].insert_or_assign(
        std::pair(record.message_id, record.user_id), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryConversationUxStore::delete_feedback(const std::string& organisation_id,
                                                             const std::string& conversation_id,
                                                             const std::string& message_id, const std::string& user_id,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationUxState& s, LockedStore& lock) {
    if (auto feedback = s.feedback.find(ConversationPair{organisation_id, conversation_id});
        feedback != s.feedback.end())
      feedback->second.erase(std::pair(message_id, user_id));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryConversationUxStore::put_conversation_record(const ConversationRecord& record,
                                                                     std::span<const OutboxEvent> events) {
  conversations_.locked([&](ConversationState& c, LockedStore& lock) {
    ConversationRecord merged = record;
    auto& of_organisation = c.conversations[record.organisation_id];
    if (auto stored = of_organisation.find(record.id); stored != of_organisation.end()) {
      keep_append_progress(merged, stored->second);
    }
    of_organisation.insert_or_assign(record.id, std::move(merged));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<ConversationSummary>> MemoryConversationUxStore::list_workspace_conversations_of_user(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id) {
  return conversations_.locked([&](ConversationState& c) {
    std::vector<ConversationSummary> out;
    auto org = c.conversations.find(organisation_id);
    if (org == c.conversations.end()) return out;
    for (const auto& [id, record] : org->second)
      if (record.user_id == user_id && record.workspace_id == workspace_id)
        out.push_back(ConversationSummary{record.id, record.title, record.pinned});
    return out;
  });
}

StoreResult<void> MemoryConversationUxStore::delete_conversation(const ConversationRecord& conversation,
                                                                 std::span<const OutboxEvent> events) {
  return state_.locked([&](ConversationUxState& s, LockedStore& lock) -> StoreResult<void> {
    ConversationState& c = conversations_.in(lock);
    const std::string key = conversation_key(conversation.organisation_id, conversation.id);
    if (auto hit = lock.faults().take(Fault::kDeleteConversation)) {
      if (auto list = c.messages.find(key); list != c.messages.end()) {
        auto& messages = list->second;
        messages.erase(messages.begin(),
                       messages.begin() + static_cast<std::ptrdiff_t>(std::min(hit->progress, messages.size())));
      }
      return fail(std::move(hit->error));
    }
    if (auto org = c.conversations.find(conversation.organisation_id); org != c.conversations.end())
      org->second.erase(conversation.id);
    c.messages.erase(key);
    c.run_claims.erase(key);
    const ConversationPair pair{conversation.organisation_id, conversation.id};
    s.queued_messages.erase(pair);
    s.pause_reasons.erase(pair);
    s.forks.erase(pair);
    s.feedback.erase(pair);
    lock.append_outbox(events);
    return {};
  });
}

}  // namespace ruk::store::memory
