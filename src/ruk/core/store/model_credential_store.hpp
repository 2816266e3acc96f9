// Model-provider credentials: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/model_credential_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// The answers of the conditional writes: refusals are values, not errors.
enum class PutModelCredentialOutcome { inserted, name_taken, limit_reached };
enum class ChangeModelCredentialOutcome { written, stale };

class ModelCredentialStore {
 public:
  virtual ~ModelCredentialStore() = default;

  [[nodiscard]] virtual StoreResult<std::vector<ModelCredentialRecord>> list_model_credentials(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::size_t> model_credential_count(const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ModelCredentialRecord>> get_model_credential(
      const std::string& organisation_id, const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ModelCredentialRecord>> find_model_credential(
      const std::string& organisation_id, const std::string& name) = 0;
  // Inserts the record and appends the events unless the organisation already has a record of
  // that name, or already holds `max_per_organisation` records (counted in the same critical
  // section as the insert, so concurrent creations cannot pass the cap).
  [[nodiscard]] virtual StoreResult<PutModelCredentialOutcome> put_model_credential(
      const ModelCredentialRecord& record, std::size_t max_per_organisation,
      std::span<const OutboxEvent> events) = 0;
  // Only while the stored updated_at equals `expected_updated_at`.
  [[nodiscard]] virtual StoreResult<ChangeModelCredentialOutcome> update_model_credential(
      const ModelCredentialRecord& record, Instant expected_updated_at, std::span<const OutboxEvent> events) = 0;
  // Only while the stored updated_at equals the given record's.
  [[nodiscard]] virtual StoreResult<ChangeModelCredentialOutcome> delete_model_credential(
      const ModelCredentialRecord& record, std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
