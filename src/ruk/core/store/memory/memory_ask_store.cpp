// Asks and agent mutes in memory. A person's asks are those whose current recipients include them,
// computed from the stored records, so a person no longer addressed stops seeing an ask.
#include "ruk/core/store/memory/memory_ask_store.hpp"

#include <algorithm>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/memory/state/ask_state.hpp"

namespace ruk::store::memory {

namespace {

// Newest first, ties by id descending.
void sort_asks(std::vector<AskRecord>& asks) {
  std::sort(asks.begin(), asks.end(), [](const AskRecord& a, const AskRecord& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
  });
}

// The ask as the SQLite store would give it back: written and read through the body codec, so an
// ask that cannot be written is refused here too and JSON values come back in the same canonical
// text.
StoreResult<AskRecord> as_stored(const AskRecord& ask) {
  const std::string body = RUK_TRY(write_body(ask));
  return read_body<AskRecord>(body);
}

}  // namespace

MemoryAskStore::MemoryAskStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<AskState>()) {}

StoreResult<void> MemoryAskStore::put_ask(const AskRecord& ask, std::span<const OutboxEvent> events) {
  AskRecord stored = RUK_TRY(as_stored(ask));
  state_.locked([&](AskState& s, LockedStore& lock) {
    s.asks.insert_or_assign(std::pair(stored.organisation_id, stored.id), std::move(stored));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<AskRecord>> MemoryAskStore::get_ask(const std::string& organisation_id,
                                                              const std::string& ask_id) {
  return state_.locked([&](AskState& s) -> std::optional<AskRecord> {
    auto found = s.asks.find(std::pair(organisation_id, ask_id));
    if (found == s.asks.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<bool> MemoryAskStore::transition_ask(const AskRecord& ask, AskStatus expected_status,
                                                 std::span<const OutboxEvent> events) {
  AskRecord stored = RUK_TRY(as_stored(ask));
  return state_.locked([&](AskState& s, LockedStore& lock) {
    auto found = s.asks.find(std::pair(stored.organisation_id, stored.id));
    if (found == s.asks.end() || found->second.status != expected_status) return false;
    found->second = std::move(stored);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::vector<AskRecord>> MemoryAskStore::list_person_asks(const std::string& organisation_id,
                                                                     const std::string& user_id) {
  return state_.locked([&](AskState& s) {
    std::vector<AskRecord> out;
    for (auto it = s.asks.lower_bound(std::pair(organisation_id, std::string()));
         it != s.asks.end() && it->first.first == organisation_id; ++it) {
      const auto recipients = ask_recipients(it->second);
      if (std::find(recipients.begin(), recipients.end(), user_id) != recipients.end()) out.push_back(it->second);
    }
    sort_asks(out);
    return out;
  });
}

StoreResult<std::vector<AskRecord>> MemoryAskStore::list_agent_asks_since(const std::string& organisation_id,
                                                                          const std::string& workspace_id,
                                                                          const std::string& agent_id, Instant since) {
  return state_.locked([&](AskState& s) {
    std::vector<AskRecord> out;
    for (auto it = s.asks.lower_bound(std::pair(organisation_id, std::string()));
         it != s.asks.end() && it->first.first == organisation_id; ++it) {
      const AskRecord& ask = it->second;
      if (ask.workspace_id == workspace_id && ask.agent_id == agent_id && ask.created_at >= since) out.push_back(ask);
    }
    sort_asks(out);
    return out;
  });
}

StoreResult<void> MemoryAskStore::delete_ask(const AskRecord& ask) {
  state_.locked([&](AskState& s) { s.asks.erase(std::pair(ask.organisation_id, ask.id)); });
  return {};
}

StoreResult<void> MemoryAskStore::mute_agent(const AgentMuteRecord& mute, std::span<const OutboxEvent> events) {
  state_.locked([&](AskState& s, LockedStore& lock) {
    s.mutes.insert_or_assign(std::tuple(mute.organisation_id, mute.user_id, mute.workspace_id, mute.agent_id), mute);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryAskStore::unmute_agent(const std::string& organisation_id, const std::string& user_id,
                                               const std::string& workspace_id, const std::string& agent_id,
                                               std::span<const OutboxEvent> events) {
  state_.locked([&](AskState& s, LockedStore& lock) {
    s.mutes.erase(std::tuple(organisation_id, user_id, workspace_id, agent_id));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<AgentMuteRecord>> MemoryAskStore::list_mutes(const std::string& organisation_id,
                                                                     const std::string& user_id) {
  return state_.locked([&](AskState& s) {
    std::vector<AgentMuteRecord> out;
    const auto& mutes = s.mutes;
    for (auto it = mutes.lower_bound(std::tuple(organisation_id, user_id, std::string(), std::string()));
         it != mutes.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == user_id; ++it)
      out.push_back(it->second);
    return out;  // key order: space, then agent
  });
}

}  // namespace ruk::store::memory
