// The memory store's model-provider credentials and AI settings. Credential writes are
// conditional (a free name under the cap; an unchanged version) and their refusals are outcomes.
// Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/ai_settings_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/model_credential_store.hpp"

namespace ruk::store::memory {

struct ModelCredentialState;

class MemoryModelCredentialStore final : public ModelCredentialStore {
 public:
  explicit MemoryModelCredentialStore(const std::shared_ptr<MemoryStore>& store);

  // In id order.
  StoreResult<std::vector<ModelCredentialRecord>> list_model_credentials(const std::string& organisation_id) override;
  StoreResult<std::size_t> model_credential_count(const std::string& organisation_id) override;
  StoreResult<std::optional<ModelCredentialRecord>> get_model_credential(const std::string& organisation_id,
                                                                         const std::string& id) override;
  // Exact, byte-wise name comparison.
  StoreResult<std::optional<ModelCredentialRecord>> find_model_credential(const std::string& organisation_id,
                                                                          const std::string& name) override;
  // A taken name is checked against every record of the organisation, the one under the same id
  // included; a record under the same id with another name is replaced.
  StoreResult<PutModelCredentialOutcome> put_model_credential(const ModelCredentialRecord& record,
                                                              std::size_t max_per_organisation,
                                                              std::span<const OutboxEvent> events) override;
  StoreResult<ChangeModelCredentialOutcome> update_model_credential(const ModelCredentialRecord& record,
                                                                    Instant expected_updated_at,
                                                                    std::span<const OutboxEvent> events) override;
  StoreResult<ChangeModelCredentialOutcome> delete_model_credential(const ModelCredentialRecord& record,
                                                                    std::span<const OutboxEvent> events) override;

 private:
  Area<ModelCredentialState> state_;
};

class MemoryAiSettingsStore final : public AiSettingsStore {
 public:
  explicit MemoryAiSettingsStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<AiSettingsRecord>> get_ai_settings(const std::string& organisation_id) override;
  // The last write wins.
  StoreResult<void> put_ai_settings(const std::string& organisation_id, const AiSettingsRecord& record,
                                    std::span<const OutboxEvent> events) override;

 private:
  Area<ModelCredentialState> state_;
};

}  // namespace ruk::store::memory
