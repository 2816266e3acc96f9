// Service identities and their API keys: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// Each operation is one atomic write: record changes and outbox events land together.
class ServiceIdentityStore {
 public:
  virtual ~ServiceIdentityStore() = default;

  [[nodiscard]] virtual StoreResult<void> create_service_identity(const ServiceIdentityRecord& record,
                                                                  std::span<const OutboxEvent> events) = 0;
  // Tombstones included.
  [[nodiscard]] virtual StoreResult<std::optional<ServiceIdentityRecord>> get_service_identity(
      const std::string& organisation_id, const std::string& identity_id) = 0;
  // In id order, tombstones and "scim" included.
  [[nodiscard]] virtual StoreResult<std::vector<ServiceIdentityRecord>> list_service_identities(
      const std::string& organisation_id) = 0;
  // As create_service_identity, but only while the organisation holds fewer than `max_identities`
  // identities that are neither deleted nor a space's own, counted in the same critical section
  // as the insert; answers whether the identity was stored.
  [[nodiscard]] virtual StoreResult<bool> create_service_identity_within_limit(
      const ServiceIdentityRecord& record, std::size_t max_identities, std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> update_service_identity(const ServiceIdentityRecord& record,
                                                                  std::span<const OutboxEvent> events) = 0;
  // Removes each listed key, then writes the record (normally the tombstone).
  [[nodiscard]] virtual StoreResult<void> delete_service_identity(const ServiceIdentityRecord& record,
                                                                  std::span<const ApiKeyRecord> keys,
                                                                  std::span<const OutboxEvent> events) = 0;
  // The key record with that public key id, or none.
  [[nodiscard]] virtual StoreResult<std::optional<ApiKeyRecord>> find_key_by_hash(const std::string& key_id) = 0;
  // In key id order.
  [[nodiscard]] virtual StoreResult<std::vector<ApiKeyRecord>> list_keys(const std::string& organisation_id,
                                                                        const std::string& identity_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_key(std::span<const ApiKeyRecord> keys,
                                                  std::span<const OutboxEvent> events) = 0;
  // Inserts the key only while its identity holds fewer than `max_keys` keys, counted in the same
  // critical section as the insert; answers whether the key was stored.
  [[nodiscard]] virtual StoreResult<bool> put_key_within_limit(const ApiKeyRecord& key, std::size_t max_keys,
                                                               std::span<const OutboxEvent> events) = 0;
  // One write: inserts `new_key` and replaces `old_key` (its shortened form) only while a key
  // with the old id still exists; answers false and writes nothing when it was revoked meanwhile.
  [[nodiscard]] virtual StoreResult<bool> rotate_key(const ApiKeyRecord& new_key, const ApiKeyRecord& old_key,
                                                     std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> revoke_key(const ApiKeyRecord& key,
                                                     std::span<const OutboxEvent> events) = 0;
  // Sets last_used_at and last_used_ip (cleared when none) of an existing key; appends the events
  // either way.
  [[nodiscard]] virtual StoreResult<void> touch_key(const ApiKeyRecord& key, Instant at,
                                                    const std::optional<std::string>& client_network,
                                                    std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
