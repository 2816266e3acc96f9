// An organisation's AI settings: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ruk/core/store/records/ai_settings_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class AiSettingsStore {
 public:
  virtual ~AiSettingsStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<AiSettingsRecord>> get_ai_settings(
      const std::string& organisation_id) = 0;
  // Replaces any earlier record and appends the events in the same write.
  [[nodiscard]] virtual StoreResult<void> put_ai_settings(const std::string& organisation_id,
                                                          const AiSettingsRecord& record,
                                                          std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
