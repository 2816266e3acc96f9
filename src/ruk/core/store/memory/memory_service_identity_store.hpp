// The memory store's service identities and their API keys. Identities are only ever replaced,
// never removed; keys go when revoked or passed to an identity's deletion. Caps are counted in
// the same critical section as the insert they guard. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"

namespace ruk::store::memory {

struct ServiceIdentityState;

class MemoryServiceIdentityStore final : public ServiceIdentityStore {
 public:
  explicit MemoryServiceIdentityStore(const std::shared_ptr<MemoryStore>& store);

  // Creating and replacing are the same write here.
  StoreResult<void> create_service_identity(const ServiceIdentityRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ServiceIdentityRecord>> get_service_identity(const std::string& organisation_id,
                                                                         const std::string& identity_id) override;
  StoreResult<std::vector<ServiceIdentityRecord>> list_service_identities(const std::string& organisation_id) override;
  StoreResult<bool> create_service_identity_within_limit(const ServiceIdentityRecord& record,
                                                         std::size_t max_identities,
                                                         std::span<const OutboxEvent> events) override;
  StoreResult<void> update_service_identity(const ServiceIdentityRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_service_identity(const ServiceIdentityRecord& record, std::span<const ApiKeyRecord> keys,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ApiKeyRecord>> find_key_by_hash(const std::string& key_id) override;
  StoreResult<std::vector<ApiKeyRecord>> list_keys(const std::string& organisation_id,
                                                   const std::string& identity_id) override;
  StoreResult<void> put_key(std::span<const ApiKeyRecord> keys, std::span<const OutboxEvent> events) override;
  StoreResult<bool> put_key_within_limit(const ApiKeyRecord& key, std::size_t max_keys,
                                         std::span<const OutboxEvent> events) override;
  StoreResult<bool> rotate_key(const ApiKeyRecord& new_key, const ApiKeyRecord& old_key,
                               std::span<const OutboxEvent> events) override;
  // Revoking or touching a key that is not stored changes nothing but still appends the events.
  StoreResult<void> revoke_key(const ApiKeyRecord& key, std::span<const OutboxEvent> events) override;
  StoreResult<void> touch_key(const ApiKeyRecord& key, Instant at, const std::optional<std::string>& client_network,
                              std::span<const OutboxEvent> events) override;

 private:
  Area<ServiceIdentityState> state_;
};

}  // namespace ruk::store::memory
