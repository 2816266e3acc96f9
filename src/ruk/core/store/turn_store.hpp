// Agent turn records: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/core/store/records/turn_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// Updates of a conversation's turns are ordered by a version computed from the record (the job's
// creation millisecond, then the job and its status); an update older than the stored one is
// ignored, so a late "running" never reopens a finished turn.
class TurnStore {
 public:
  virtual ~TurnStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_turn(const TurnRecord& turn) = 0;
  // The conversation's latest turn, or none.
  [[nodiscard]] virtual StoreResult<std::optional<TurnRecord>> get_conversation_turn(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  // The channel's turns that have not finished, ascending by conversation id.
  [[nodiscard]] virtual StoreResult<std::vector<TurnRecord>> list_channel_turns(const std::string& organisation_id,
                                                                                const std::string& channel_id) = 0;
};

}  // namespace ruk::store
