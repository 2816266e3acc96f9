#include "ruk/core/store/memory/memory_chat_mirror_store.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "ruk/core/store/memory/state/chat_mirror_state.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store::memory {

namespace {

using PairKey = std::pair<std::string, std::string>;

// Erases the run of an ordered map starting at `from` while its keys match.
template <typename Map, typename Key, typename Match>
void erase_range(Map& map, const Key& from, Match matches) {
  auto it = map.lower_bound(from);
  while (it != map.end() && matches(it->first)) it = map.erase(it);
}

void erase_placeholder_message(ChatMirrorState& s, const std::string& organisation_id,
                               const std::string& placeholder_id, const MessageRef& message) {
  s.placeholder_messages.erase(
      std::tuple(organisation_id, placeholder_id, message.conversation_id, message.message_id));
}

}  // namespace

MemoryChatMirrorStore::MemoryChatMirrorStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ChatMirrorState>()) {}

StoreResult<void> MemoryChatMirrorStore::put_mirror_message(const MirrorMessageRecord& record) {
  state_.locked([&](ChatMirrorState& state) { state.messages.insert_or_assign(record.platform_message_key, record); });
  return {};
}

StoreResult<std::optional<MirrorMessageRecord>> MemoryChatMirrorStore::get_mirror_message(
    const std::string& platform_message_key) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<MirrorMessageRecord> {
    auto it = state.messages.find(platform_message_key);
    if (it == state.messages.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::optional<MirrorMessageRecord>> MemoryChatMirrorStore::find_mirror_message(
    const std::string& organisation_id, const std::string& conversation_id, const std::string& message_id) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<MirrorMessageRecord> {
    for (const auto& [key, record] : state.messages)
      if (record.organisation_id == organisation_id && record.conversation_id == conversation_id &&
          record.message_id == message_id)
        return record;
    return std::nullopt;
  });
}

StoreResult<MirrorUpdateOutcome> MemoryChatMirrorStore::update_mirror_message(const std::string& platform_message_key,
                                                                              Instant platform_at, bool deleted) {
  return state_.locked([&](ChatMirrorState& state) {
    auto it = state.messages.find(platform_message_key);
    if (it == state.messages.end()) return MirrorUpdateOutcome::kMissing;
    MirrorMessageRecord& record = it->second;
    if (record.deleted) return MirrorUpdateOutcome::kAlreadyDeleted;
    if (!deleted && !(platform_at > record.platform_at)) return MirrorUpdateOutcome::kStale;
    if (platform_at > record.platform_at) record.platform_at = platform_at;
    record.deleted = deleted;
    return MirrorUpdateOutcome::kApplied;
  });
}

StoreResult<void> MemoryChatMirrorStore::put_mirror_thread(const MirrorThreadRecord& record) {
  state_.locked([&](ChatMirrorState& state) {
    state.threads.insert_or_assign(PairKey(record.organisation_id, record.conversation_id), record);
  });
  return {};
}

StoreResult<std::optional<MirrorThreadRecord>> MemoryChatMirrorStore::get_mirror_thread(
    const std::string& organisation_id, const std::string& conversation_id) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<MirrorThreadRecord> {
    auto it = state.threads.find(PairKey(organisation_id, conversation_id));
    if (it == state.threads.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<void> MemoryChatMirrorStore::delete_mirror_thread(const std::string& organisation_id,
                                                              const std::string& conversation_id) {
  state_.locked([&](ChatMirrorState& s) {
    if (auto it = s.threads.find(PairKey(organisation_id, conversation_id)); it != s.threads.end()) {
      const std::string thread_key = it->second.thread_key;
      s.threads.erase(it);
      auto prompt = s.prompts.lower_bound(PairKey(thread_key, std::string()));
      while (prompt != s.prompts.end() && prompt->first == thread_key) prompt = s.prompts.erase(prompt);
    }
    std::erase_if(s.messages, [&](const auto& item) {
      return item.second.organisation_id == organisation_id && item.second.conversation_id == conversation_id;
    });
    erase_range(s.hidden, std::tuple(organisation_id, conversation_id, std::string()), [&](const auto& key) {
      return std::get<0>(key) == organisation_id && std::get<1>(key) == conversation_id;
    });
  });
  return {};
}

StoreResult<void> MemoryChatMirrorStore::put_platform_member(const PlatformMemberRecord& record) {
  state_.locked([&](ChatMirrorState& state) {
    state.members.insert_or_assign(
        std::tuple(record.organisation_id, record.binding_id, record.platform_user_id), record);
  });
  return {};
}

StoreResult<void> MemoryChatMirrorStore::delete_platform_member(const std::string& organisation_id,
                                                                const std::string& binding_id,
                                                                const std::string& platform_user_id) {
  state_.locked([&](ChatMirrorState& state) {
    state.members.erase(std::tuple(organisation_id, binding_id, platform_user_id));
  });
  return {};
}

StoreResult<std::optional<PlatformMemberRecord>> MemoryChatMirrorStore::get_platform_member(
    const std::string& organisation_id, const std::string& binding_id, const std::string& platform_user_id) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<PlatformMemberRecord> {
    auto it = state.members.find(std::tuple(organisation_id, binding_id, platform_user_id));
    if (it == state.members.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<PlatformMemberRecord>> MemoryChatMirrorStore::list_platform_members(
    const std::string& organisation_id, const std::string& binding_id) {
  return state_.locked([&](ChatMirrorState& state) {
    std::vector<PlatformMemberRecord> out;
    const auto& members = state.members;
    for (auto it = members.lower_bound(std::tuple(organisation_id, binding_id, std::string()));
         it != members.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == binding_id; ++it)
      out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemoryChatMirrorStore::delete_binding_members(const std::string& organisation_id,
                                                                const std::string& binding_id) {
  state_.locked([&](ChatMirrorState& state) {
    erase_range(state.members, std::tuple(organisation_id, binding_id, std::string()),
                [&](const auto& key) { return std::get<0>(key) == organisation_id && std::get<1>(key) == binding_id; });
  });
  return {};
}

StoreResult<void> MemoryChatMirrorStore::hide_mirror_message(const std::string& organisation_id,
                                                             const std::string& conversation_id,
                                                             const std::string& platform_message_key,
                                                             const std::string& platform_user_id) {
  state_.locked([&](ChatMirrorState& state) {
    state.hidden.insert_or_assign(std::tuple(organisation_id, conversation_id, platform_message_key),
                                              platform_user_id);
  });
  return {};
}

StoreResult<std::uint32_t> MemoryChatMirrorStore::count_hidden_messages(const std::string& organisation_id,
                                                                        const std::string& conversation_id) {
  return state_.locked([&](ChatMirrorState& state) {
    std::uint64_t count = 0;
    const auto& hidden = state.hidden;
    for (auto it = hidden.lower_bound(std::tuple(organisation_id, conversation_id, std::string()));
         it != hidden.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == conversation_id;
         ++it)
      ++count;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
  });
}

StoreResult<bool> MemoryChatMirrorStore::record_mirror_prompt(const std::string& thread_key,
                                                              const std::string& platform_user_id) {
  return state_.locked(
      [&](ChatMirrorState& state) { return state.prompts.emplace(thread_key, platform_user_id).second; });
}

StoreResult<void> MemoryChatMirrorStore::put_placeholder(const PlaceholderRecord& record,
                                                         std::span<const OutboxEvent> events) {
  state_.locked([&](ChatMirrorState& state, LockedStore& lock) {
    state.placeholders.insert_or_assign(PairKey(record.organisation_id, record.id), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<PlaceholderRecord>> MemoryChatMirrorStore::get_placeholder(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<PlaceholderRecord> {
    auto it = state.placeholders.find(PairKey(organisation_id, placeholder_id));
    if (it == state.placeholders.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<void> MemoryChatMirrorStore::put_placeholder_message(const std::string& organisation_id,
                                                                 const std::string& placeholder_id,
                                                                 const MessageRef& message) {
  const Instant now = state_.store().now_utc();
  state_.locked([&](ChatMirrorState& state) {
    state.placeholder_messages.insert_or_assign(
        std::tuple(organisation_id, placeholder_id, message.conversation_id, message.message_id), now);
  });
  return {};
}

StoreResult<void> MemoryChatMirrorStore::remove_placeholder_message(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    const MessageRef& message) {
  state_.locked([&](ChatMirrorState& state) {
    erase_placeholder_message(state, organisation_id, placeholder_id, message);
  });
  return {};
}

StoreResult<PlaceholderErasure> MemoryChatMirrorStore::ensure_placeholder_erasure(const std::string& organisation_id,
                                                                                  const std::string& placeholder_id,
                                                                                  const PlaceholderErasure& candidate) {
  // An erasure started earlier keeps its pseudonym: two starters end up with the same one.
  return state_.locked([&](ChatMirrorState& state) {
    return state.erasures.try_emplace(PairKey(organisation_id, placeholder_id), candidate).first->second;
  });
}

StoreResult<void> MemoryChatMirrorStore::record_placeholder_erasure(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    const PlaceholderErasure& erasure,
                                                                    std::span<const MessageRef> erased) {
  // A pause armed by a test is taken under the lock (so it fires once) and waited on without it.
  if (auto pause = state_.locked([](ChatMirrorState& state) { return std::exchange(state.erasure_pause, {}); })) {
    pause->started.set_value();
    pause->resume.wait();  // ready when let go on, or when the test dropped its end
  }
  state_.locked([&](ChatMirrorState& state) {
    for (const auto& message : erased)
      erase_placeholder_message(state, organisation_id, placeholder_id, message);
    state.erasures.insert_or_assign(PairKey(organisation_id, placeholder_id), erasure);
  });
  return {};
}

StoreResult<std::optional<PlaceholderErasure>> MemoryChatMirrorStore::get_placeholder_erasure(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<PlaceholderErasure> {
    auto it = state.erasures.find(PairKey(organisation_id, placeholder_id));
    if (it == state.erasures.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<void> MemoryChatMirrorStore::delete_placeholder_erasure(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    std::span<const OutboxEvent> events) {
  state_.locked([&](ChatMirrorState& state, LockedStore& lock) {
    state.erasures.erase(PairKey(organisation_id, placeholder_id));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<MessageRef>> MemoryChatMirrorStore::list_placeholder_messages(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return state_.locked([&](ChatMirrorState& state) {
    std::vector<MessageRef> out;
    const auto& messages = state.placeholder_messages;
    for (auto it = messages.lower_bound(std::tuple(organisation_id, placeholder_id, std::string(), std::string()));
         it != messages.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == placeholder_id;
         ++it)
      out.push_back(MessageRef{std::get<2>(it->first), std::get<3>(it->first)});
    return out;
  });
}

StoreResult<std::optional<Instant>> MemoryChatMirrorStore::get_placeholder_message_indexed_at(
    const std::string& organisation_id, const std::string& placeholder_id, const MessageRef& message) {
  return state_.locked([&](ChatMirrorState& state) -> std::optional<Instant> {
    const auto& messages = state.placeholder_messages;
    auto it = messages.find(std::tuple(organisation_id, placeholder_id, message.conversation_id, message.message_id));
    if (it == messages.end()) return std::nullopt;
    return it->second;
  });
}

StoreResult<std::vector<PlaceholderMessage>> MemoryChatMirrorStore::list_conversation_placeholder_messages(
    const std::string& organisation_id, const std::string& conversation_id) {
  return state_.locked([&](ChatMirrorState& state) {
    // The index is keyed by placeholder first, so its order is already placeholder, then message.
    std::vector<PlaceholderMessage> out;
    const auto& messages = state.placeholder_messages;
    for (auto it = messages.lower_bound(std::tuple(organisation_id, std::string(), std::string(), std::string()));
         it != messages.end() && std::get<0>(it->first) == organisation_id; ++it)
      if (std::get<2>(it->first) == conversation_id)
        out.push_back(PlaceholderMessage{std::get<1>(it->first), std::get<3>(it->first)});
    std::sort(out.begin(), out.end(), [](const PlaceholderMessage& a, const PlaceholderMessage& b) {
      return std::tie(a.placeholder_id, a.message_id) < std::tie(b.placeholder_id, b.message_id);
    });
    return out;
  });
}

StoreResult<void> MemoryChatMirrorStore::delete_placeholder(const std::string& organisation_id,
                                                            const std::string& placeholder_id,
                                                            std::span<const OutboxEvent> events) {
  state_.locked([&](ChatMirrorState& state, LockedStore& lock) {
    state.placeholders.erase(PairKey(organisation_id, placeholder_id));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<bool> MemoryChatMirrorStore::acquire_placeholder_lease(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& holder, Ttl ttl) {
  const Instant now = state_.store().now_monotonic();
  // A time to live too long to hold saturates: the lease then lasts, never expires at once.
  const Instant expires_at = expiry_after(now, ttl);
  return state_.locked([&](ChatMirrorState& state) {
    auto& leases = state.leases;
    const PairKey key(organisation_id, conversation_id);
    auto it = leases.find(key);
    if (it != leases.end() && it->second.expires_at > now) return it->second.holder == holder;
    leases.insert_or_assign(key, StoredPlaceholderLease{holder, expires_at});
    return true;
  });
}

StoreResult<bool> MemoryChatMirrorStore::renew_placeholder_lease(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const std::string& holder, Ttl ttl) {
  const Instant now = state_.store().now_monotonic();
  const Instant expires_at = expiry_after(now, ttl);
  return state_.locked([&](ChatMirrorState& state) {
    auto it = state.leases.find(PairKey(organisation_id, conversation_id));
    if (it == state.leases.end() || it->second.holder != holder || !(it->second.expires_at > now))
      return false;
    it->second.expires_at = expires_at;
    return true;
  });
}

StoreResult<void> MemoryChatMirrorStore::release_placeholder_lease(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& holder) {
  state_.locked([&](ChatMirrorState& state) {
    auto it = state.leases.find(PairKey(organisation_id, conversation_id));
    if (it != state.leases.end() && it->second.holder == holder) state.leases.erase(it);
  });
  return {};
}

StoreResult<void> MemoryChatMirrorStore::add_user_placeholder(const std::string& organisation_id,
                                                              const std::string& user_id,
                                                              const std::string& placeholder_id) {
  state_.locked([&](ChatMirrorState& state) {
    state.user_placeholders.emplace(organisation_id, user_id, placeholder_id);
  });
  return {};
}

StoreResult<std::vector<std::string>> MemoryChatMirrorStore::list_user_placeholders(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  return state_.locked([&](ChatMirrorState& state) {
    std::vector<std::string> out;
    const auto& index = state.user_placeholders;
    for (auto it = index.lower_bound(std::tuple(organisation_id, user_id, std::string()));
         it != index.end() && std::get<0>(*it) == organisation_id && std::get<1>(*it) == user_id; ++it)
      out.push_back(std::get<2>(*it));
    return out;
  });
}

StoreResult<void> MemoryChatMirrorStore::remove_user_placeholder(const std::string& organisation_id,
                                                                 const std::string& user_id,
                                                                 const std::string& placeholder_id) {
  state_.locked([&](ChatMirrorState& state) {
    state.user_placeholders.erase(std::tuple(organisation_id, user_id, placeholder_id));
  });
  return {};
}

ErasurePauseControl arm_erasure_pause_for_testing(MemoryStore& store) {
  ErasurePause pause;
  ErasurePauseControl control{pause.started.get_future(), std::promise<void>()};
  pause.resume = control.resume.get_future();
  store.area<ChatMirrorState>().locked([&](ChatMirrorState& state) { state.erasure_pause = std::move(pause); });
  return control;
}

}  // namespace ruk::store::memory
