#include "ruk/core/store/memory/memory_conversation_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/conversation_state.hpp"

namespace ruk::store::memory {

namespace {

ConversationRecord* find_conversation(ConversationState& state, const std::string& organisation_id,
                                      const std::string& conversation_id) {
  auto org = state.conversations.find(organisation_id);
  if (org == state.conversations.end()) return nullptr;
  auto found = org->second.find(conversation_id);
  return found == org->second.end() ? nullptr : &found->second;
}

// The conversation's messages by seq; equal seqs keep append order.
std::vector<StoredMessage> sorted_messages(ConversationState& state, const std::string& key, bool descending) {
  std::vector<StoredMessage> out;
  auto list = state.messages.find(key);
  if (list == state.messages.end()) return out;
  out = list->second;
  if (descending) {
    std::reverse(out.begin(), out.end());  // so that a stable sort keeps the later append first
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seq > b.seq; });
  } else {
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  }
  return out;
}

}  // namespace

MemoryConversationStore::MemoryConversationStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ConversationState>()) {}

StoreResult<void> MemoryConversationStore::put_conversation(const ConversationRecord& record,
                                                            std::span<const OutboxEvent> events) {
  state_.locked([&](ConversationState& state, LockedStore& lock) {
    state.conversations[record.organisation_id].insert_or_assign(record.id, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ConversationRecord>> MemoryConversationStore::get_conversation(
    const std::string& organisation_id, const std::string& conversation_id) {
  return state_.locked([&](ConversationState& state) -> std::optional<ConversationRecord> {
    const ConversationRecord* found = find_conversation(state, organisation_id, conversation_id);
    if (!found) return std::nullopt;
    return *found;
  });
}

StoreResult<Page<ConversationRecord>> MemoryConversationStore::list_user_conversations(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
    const PageRequest& page) {
  return state_.locked([&](ConversationState& state) {
    std::vector<ConversationRecord> matches;
    auto org = state.conversations.find(organisation_id);
    if (org != state.conversations.end()) {
      for (auto it = org->second.rbegin(); it != org->second.rend() && !page_full(matches.size(), page.limit); ++it) {
        const auto& record = it->second;
        if (record.user_id != user_id || record.workspace_id != workspace_id) continue;
        if (page.cursor && !(record.id < *page.cursor)) continue;
        matches.push_back(record);
      }
    }
    return cut_page(std::move(matches), page.limit, [](const ConversationRecord& r) { return r.id; });
  });
}

StoreResult<std::vector<ConversationRecord>> MemoryConversationStore::list_conversations_of_user(
    const std::string& organisation_id, const std::string& user_id) {
  return state_.locked([&](ConversationState& state) {
    std::vector<ConversationRecord> out;
    auto org = state.conversations.find(organisation_id);
    if (org == state.conversations.end()) return out;
    for (const auto& [id, record] : org->second)
      if (record.user_id == user_id) out.push_back(record);
    return out;
  });
}

StoreResult<void> MemoryConversationStore::insert_conversation(const ConversationRecord& record) {
  return put_conversation(record, {});
}

StoreResult<void> MemoryConversationStore::set_reply_state(const std::string& organisation_id,
                                                           const std::string& conversation_id,
                                                           const ReplyStats& stats) {
  state_.locked([&](ConversationState& state) {
    if (ConversationRecord* found = find_conversation(state, organisation_id, conversation_id))
      found->reply_stats = stats;
  });
  return {};
}

StoreResult<bool> MemoryConversationStore::clear_conversation_agent(const std::string& organisation_id,
                                                                    const std::string& conversation_id,
                                                                    const std::string& agent_id) {
  return state_.locked([&](ConversationState& state) {
    ConversationRecord* found = find_conversation(state, organisation_id, conversation_id);
    if (!found || found->agent_id != agent_id) return false;
    found->agent_id.reset();
    return true;
  });
}

StoreResult<void> MemoryConversationStore::append_message(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const StoredMessage& message) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) -> StoreResult<void> {
    auto& list = state.messages[key];
    auto same_seq = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.seq == message.seq; });
    if (same_seq != list.end()) {
      if (same_seq->id == message.id) return {};
      return fail(StoreError::conflict("conversation message"));
    }
    list.push_back(message);
    return {};
  });
}

StoreResult<std::optional<StoredMessage>> MemoryConversationStore::get_last_message(
    const std::string& organisation_id, const std::string& conversation_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) -> std::optional<StoredMessage> {
    auto list = state.messages.find(key);
    if (list == state.messages.end() || list->second.empty()) return std::nullopt;
    const StoredMessage* last = &list->second.front();
    for (const auto& m : list->second)
      if (m.seq >= last->seq) last = &m;
    return *last;
  });
}

StoreResult<std::vector<StoredMessage>> MemoryConversationStore::list_messages(const std::string& organisation_id,
                                                                               const std::string& conversation_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) { return sorted_messages(state, key, false); });
}

StoreResult<std::optional<StoredMessage>> MemoryConversationStore::get_message(const std::string& organisation_id,
                                                                               const std::string& conversation_id,
                                                                               std::int64_t seq) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) -> std::optional<StoredMessage> {
    auto list = state.messages.find(key);
    if (list == state.messages.end()) return std::nullopt;
    for (const auto& m : list->second) {
      if (m.seq != seq) continue;
      StoredMessage found;
      found.id = m.id;
      found.chat_json = m.chat_json;
      return found;
    }
    return std::nullopt;
  });
}

StoreResult<std::optional<StoredMessage>> MemoryConversationStore::find_message(const std::string& organisation_id,
                                                                                const std::string& conversation_id,
                                                                                const std::string& message_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) -> std::optional<StoredMessage> {
    auto list = state.messages.find(key);
    if (list == state.messages.end()) return std::nullopt;
    const StoredMessage* first = nullptr;
    for (const auto& m : list->second)
      if (m.id == message_id && (!first || m.seq < first->seq)) first = &m;
    if (!first) return std::nullopt;
    return *first;
  });
}

StoreResult<std::vector<StoredMessage>> MemoryConversationStore::list_latest_messages(
    const std::string& organisation_id, const std::string& conversation_id, std::uint32_t limit) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) {
    auto out = sorted_messages(state, key, true);
    if (out.size() > limit) out.resize(limit);
    return out;
  });
}

StoreResult<std::vector<StoredMessage>> MemoryConversationStore::list_first_messages(
    const std::string& organisation_id, const std::string& conversation_id, std::uint32_t limit) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) {
    auto out = sorted_messages(state, key, false);
    if (out.size() > limit) out.resize(limit);
    return out;
  });
}

StoreResult<std::optional<StoredClaim>> MemoryConversationStore::claim_conversation_run(
    const std::string& organisation_id, const std::string& conversation_id, const StoredClaim& claim) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return state_.locked([&](ConversationState& state) -> std::optional<StoredClaim> {
    const StoredClaim& held = state.run_claims.try_emplace(key, claim).first->second;
    if (held.run_id == claim.run_id) return std::nullopt;
    return held;
  });
}

StoreResult<void> MemoryConversationStore::delete_conversation_run(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& run_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  state_.locked([&](ConversationState& state) {
    auto held = state.run_claims.find(key);
    if (held != state.run_claims.end() && held->second.run_id == run_id)
      state.run_claims.erase(held);
  });
  return {};
}

StoreResult<void> MemoryConversationStore::release_conversation_claim(const std::string& organisation_id,
                                                                      const std::string& conversation_id,
                                                                      const StoredClaim& claim) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  state_.locked([&](ConversationState& state) {
    auto held = state.run_claims.find(key);
    if (held != state.run_claims.end() && held->second.run_id == claim.run_id &&
        held->second.claimed_at == claim.claimed_at)
      state.run_claims.erase(held);
  });
  return {};
}

StoreResult<bool> MemoryConversationStore::renew_conversation_run(const std::string& organisation_id,
                                                                  const std::string& conversation_id,
                                                                  const std::string& run_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ConversationState& state) {
    auto held = state.run_claims.find(key);
    if (held == state.run_claims.end() || held->second.run_id != run_id) return false;
    held->second.claimed_at = now;
    return true;
  });
}

}  // namespace ruk::store::memory
