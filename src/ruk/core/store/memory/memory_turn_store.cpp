#include "ruk/core/store/memory/memory_turn_store.hpp"

#include <string_view>

#include "ruk/core/store/memory/state/turn_state.hpp"

namespace ruk::store::memory {

namespace {

std::uint32_t fnv1a_32(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char byte : bytes) {
    h ^= byte;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::int64_t turn_version(const TurnRecord& turn) {
  // Whole milliseconds rounded toward the past; an instant holds at most about 9.3e12 of them,
  // so times 1000 cannot overflow.
  const std::int64_t base = turn.created_at.unix_millis() * 1000;
  const std::int64_t job_part = turn.job_id.empty() ? 696 : 3 * static_cast<std::int64_t>(fnv1a_32(turn.job_id) % 333);
  const std::int64_t status_part = turn.status == JobStatus::kQueued ? 0 : turn.status == JobStatus::kRunning ? 1 : 2;
  return base + job_part + status_part;
}

MemoryTurnStore::MemoryTurnStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<TurnState>()) {}

StoreResult<void> MemoryTurnStore::put_turn(const TurnRecord& turn) {
  const std::int64_t version = turn_version(turn);
  state_.locked([&](TurnState& turns) {
    auto key = std::tuple(turn.organisation_id, turn.conversation_id);
    auto found = turns.conversation_turns.find(key);
    if (found == turns.conversation_turns.end())
      turns.conversation_turns.emplace(std::move(key), turn);
    else if (turn_version(found->second) <= version)
      found->second = turn;

    if (!turn.channel_id) return;
    auto channel_key = std::tuple(turn.organisation_id, *turn.channel_id, turn.conversation_id);
    auto entry = turns.channel_turns.find(channel_key);
    if (entry != turns.channel_turns.end() && entry->second.version > version) return;
    ChannelTurn update{version, is_terminal(turn.status) ? std::nullopt : std::optional<TurnRecord>(turn)};
    if (entry == turns.channel_turns.end())
      turns.channel_turns.emplace(std::move(channel_key), std::move(update));
    else
      entry->second = std::move(update);
  });
  return {};
}

StoreResult<std::optional<TurnRecord>> MemoryTurnStore::get_conversation_turn(const std::string& organisation_id,
                                                                              const std::string& conversation_id) {
  return state_.locked([&](TurnState& state) -> std::optional<TurnRecord> {
    auto found = state.conversation_turns.find(std::tuple(organisation_id, conversation_id));
    if (found == state.conversation_turns.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<std::vector<TurnRecord>> MemoryTurnStore::list_channel_turns(const std::string& organisation_id,
                                                                         const std::string& channel_id) {
  return state_.locked([&](TurnState& state) {
    std::vector<TurnRecord> open;
    const auto& turns = state.channel_turns;
    // The keys of one channel are contiguous and ascend by conversation id.
    for (auto it = turns.lower_bound(std::tuple(organisation_id, channel_id, std::string()));
         it != turns.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == channel_id; ++it)
      if (it->second.open) open.push_back(*it->second.open);
    return open;
  });
}

}  // namespace ruk::store::memory
