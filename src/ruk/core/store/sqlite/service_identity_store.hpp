// Service identities and their keys, which the Local organisation does not keep: the SQLite store
// answers reads with nothing and refuses writes, without touching the database. Safe from any
// thread; holds no state.
#pragma once

#include "ruk/core/store/service_identity_store.hpp"

namespace ruk::store::sqlite {

class SqliteServiceIdentityStore final : public ServiceIdentityStore {
 public:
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
  StoreResult<void> revoke_key(const ApiKeyRecord& key, std::span<const OutboxEvent> events) override;
  StoreResult<void> touch_key(const ApiKeyRecord& key, Instant at, const std::optional<std::string>& client_network,
                              std::span<const OutboxEvent> events) override;
};

}  // namespace ruk::store::sqlite
