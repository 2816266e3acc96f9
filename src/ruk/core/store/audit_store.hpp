// The audit log of an organisation: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class AuditStore {
 public:
  virtual ~AuditStore() = default;

  // Writes every record in one transaction; a record with a known event_id replaces it.
  [[nodiscard]] virtual StoreResult<void> append_audit(std::span<const AuditRecord> records) = 0;
  // The person's entries (actor or target user), newest first, each with an empty envelope.
  [[nodiscard]] virtual StoreResult<std::vector<AuditRecord>> list_audit(const std::string& organisation_id,
                                                                         const std::string& user_id,
                                                                         std::uint64_t limit) = 0;
};

}  // namespace ruk::store
