// SCIM settings and request log, provisioned people and groups with their name claims, memberships,
// access grants and organisation domains: the store interface. A plain container: callers check
// rights, values and uniqueness. Implementations are shared by every handler thread: each operation
// is safe to call from any thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/scim_records.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class ScimStore {
 public:
  virtual ~ScimStore() = default;

  // ---- Settings and activity ----
  [[nodiscard]] virtual StoreResult<std::optional<ScimSettingsRecord>> get_scim_config(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_scim_config(const ScimSettingsRecord& settings,
                                                          std::span<const OutboxEvent> events) = 0;
  // Notes the request in the settings (made with their defaults when missing) and appends it to the
  // organisation's log.
  [[nodiscard]] virtual StoreResult<void> record_scim_activity(const std::string& organisation_id, Instant at,
                                                               const std::optional<std::string>& last_error,
                                                               const ScimActivityRecord& activity) = 0;
  // Newest first (ties by id, greatest first), at most `limit`.
  [[nodiscard]] virtual StoreResult<std::vector<ScimActivityRecord>> list_scim_activity(
      const std::string& organisation_id, std::uint64_t limit) = 0;

  // ---- People ----
  // Claims the lower-cased userName; answers the other holder, or none when the caller holds it.
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> claim_scim_user_name(
      const std::string& organisation_id, const std::string& user_name, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> release_scim_user_name(const std::string& organisation_id,
                                                                 const std::string& user_name,
                                                                 const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> find_scim_user_by_name(
      const std::string& organisation_id, const std::string& user_name) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> find_scim_user_by_external_id(
      const std::string& organisation_id, const std::string& external_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ScimUserRecord>> get_scim_user(const std::string& organisation_id,
                                                                                 const std::string& user_id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<ScimUserRecord>> list_scim_users(
      const std::string& organisation_id) = 0;
  // Keeps the external-id index in step (dropping the previous record's id); claims are the caller's.
  [[nodiscard]] virtual StoreResult<void> put_scim_user(const ScimUserRecord& user,
                                                        const std::optional<ScimUserRecord>& previous,
                                                        std::span<const OutboxEvent> events) = 0;
  // With its index entry and name claim when they are its own; memberships and grants stay.
  [[nodiscard]] virtual StoreResult<void> delete_scim_user(const ScimUserRecord& user,
                                                           std::span<const OutboxEvent> events) = 0;

  // ---- Groups ----
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> claim_scim_group_name(
      const std::string& organisation_id, const std::string& display_name, const std::string& group_id) = 0;
  [[nodiscard]] virtual StoreResult<void> release_scim_group_name(const std::string& organisation_id,
                                                                  const std::string& display_name,
                                                                  const std::string& group_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ScimGroupRecord>> get_scim_group(const std::string& organisation_id,
                                                                                   const std::string& group_id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<ScimGroupRecord>> list_scim_groups(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_scim_group(const ScimGroupRecord& group,
                                                         std::span<const OutboxEvent> events) = 0;
  // With its name claim when its own, and every membership of the group; its grants stay.
  [[nodiscard]] virtual StoreResult<void> delete_scim_group(const ScimGroupRecord& group,
                                                            std::span<const OutboxEvent> events) = 0;

  // ---- Memberships and access grants ----
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_scim_group_members(
      const std::string& organisation_id, const std::string& group_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_scim_user_groups(
      const std::string& organisation_id, const std::string& user_id) = 0;
  // Removes, then adds: a user in both lists ends up a member.
  [[nodiscard]] virtual StoreResult<void> change_scim_group_members(const std::string& organisation_id,
                                                                    const std::string& group_id,
                                                                    std::span<const std::string> added,
                                                                    std::span<const std::string> removed,
                                                                    std::span<const OutboxEvent> events) = 0;
  // By space, then source.
  [[nodiscard]] virtual StoreResult<std::vector<AccessGrantRecord>> list_scim_user_grants(
      const std::string& organisation_id, const std::string& user_id) = 0;
  // By user, space, then source.
  [[nodiscard]] virtual StoreResult<std::vector<AccessGrantRecord>> list_scim_grants(
      const std::string& organisation_id) = 0;
  // Removes by key, then writes: a key in both lists ends with the written record.
  [[nodiscard]] virtual StoreResult<void> change_scim_grants(std::span<const AccessGrantRecord> write,
                                                             std::span<const AccessGrantRecord> remove,
                                                             std::span<const OutboxEvent> events) = 0;

  // ---- Organisation domains ----
  // By domain.
  [[nodiscard]] virtual StoreResult<std::vector<OrganisationDomainRecord>> list_organisation_domains(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_organisation_domain(const OrganisationDomainRecord& domain,
                                                                  std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_organisation_domain(const OrganisationDomainRecord& domain,
                                                                     std::span<const OutboxEvent> events) = 0;
  // The organisations that verified exactly this domain, each once, in no defined order.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> find_verified_domain_organisations(
      const std::string& domain) = 0;
};

}  // namespace ruk::store
