// Service identities and their keys are not kept in the Local organisation: reads answer empty and
// writes fail, without touching the database.
#include "ruk/core/store/sqlite/service_identity_store.hpp"

namespace ruk::store::sqlite {

namespace {
constexpr const char* kNoServiceIdentities = "service identities are not available in the Local organisation";
}  // namespace

StoreResult<void> SqliteServiceIdentityStore::create_service_identity(const ServiceIdentityRecord&,
                                                                      std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<std::optional<ServiceIdentityRecord>> SqliteServiceIdentityStore::get_service_identity(const std::string&,
                                                                                                   const std::string&) {
  return std::optional<ServiceIdentityRecord>{};
}
StoreResult<std::vector<ServiceIdentityRecord>> SqliteServiceIdentityStore::list_service_identities(
    const std::string&) {
  return std::vector<ServiceIdentityRecord>{};
}
StoreResult<bool> SqliteServiceIdentityStore::create_service_identity_within_limit(const ServiceIdentityRecord&,
                                                                                   std::size_t,
                                                                                   std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteServiceIdentityStore::update_service_identity(const ServiceIdentityRecord&,
                                                                      std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteServiceIdentityStore::delete_service_identity(const ServiceIdentityRecord&,
                                                                      std::span<const ApiKeyRecord>,
                                                                      std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<std::optional<ApiKeyRecord>> SqliteServiceIdentityStore::find_key_by_hash(const std::string&) {
  return std::optional<ApiKeyRecord>{};
}
StoreResult<std::vector<ApiKeyRecord>> SqliteServiceIdentityStore::list_keys(const std::string&, const std::string&) {
  return std::vector<ApiKeyRecord>{};
}
StoreResult<void> SqliteServiceIdentityStore::put_key(std::span<const ApiKeyRecord>, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<bool> SqliteServiceIdentityStore::put_key_within_limit(const ApiKeyRecord&, std::size_t,
                                                                   std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<bool> SqliteServiceIdentityStore::rotate_key(const ApiKeyRecord&, const ApiKeyRecord&,
                                                         std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteServiceIdentityStore::revoke_key(const ApiKeyRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteServiceIdentityStore::touch_key(const ApiKeyRecord&, Instant, const std::optional<std::string>&,
                                                        std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}

}  // namespace ruk::store::sqlite
