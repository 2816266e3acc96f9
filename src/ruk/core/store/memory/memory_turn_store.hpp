// The memory store's agent turn records: the latest turn of each conversation and the open turns
// of each channel, ordered by turn version. Safe from any thread (the store's mutex).
#pragma once

#include <cstdint>
#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/turn_store.hpp"

namespace ruk::store::memory {

struct TurnState;

// The order of a turn's updates: the job's creation millisecond times 1000, plus a part of the
// job id's hash (696 for no job) and of the status (queued 0, running 1, terminal 2).
[[nodiscard]] std::int64_t turn_version(const TurnRecord& turn);

class MemoryTurnStore final : public TurnStore {
 public:
  explicit MemoryTurnStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_turn(const TurnRecord& turn) override;
  StoreResult<std::optional<TurnRecord>> get_conversation_turn(const std::string& organisation_id,
                                                               const std::string& conversation_id) override;
  StoreResult<std::vector<TurnRecord>> list_channel_turns(const std::string& organisation_id,
                                                          const std::string& channel_id) override;

 private:
  Area<TurnState> state_;
};

}  // namespace ruk::store::memory
