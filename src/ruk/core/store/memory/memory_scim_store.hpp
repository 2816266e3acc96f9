// The memory store's SCIM records: settings and request logs, people and groups with their
// case-folded name claims and external-id index, memberships, access grants and organisation
// domains. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/scim_store.hpp"

namespace ruk::store::memory {

struct ScimState;

class MemoryScimStore final : public ScimStore {
 public:
  explicit MemoryScimStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<ScimSettingsRecord>> get_scim_config(const std::string& organisation_id) override;
  StoreResult<void> put_scim_config(const ScimSettingsRecord& settings, std::span<const OutboxEvent> events) override;
  StoreResult<void> record_scim_activity(const std::string& organisation_id, Instant at,
                                         const std::optional<std::string>& last_error,
                                         const ScimActivityRecord& activity) override;
  StoreResult<std::vector<ScimActivityRecord>> list_scim_activity(const std::string& organisation_id,
                                                                  std::uint64_t limit) override;
  StoreResult<std::optional<std::string>> claim_scim_user_name(const std::string& organisation_id,
                                                               const std::string& user_name,
                                                               const std::string& user_id) override;
  StoreResult<void> release_scim_user_name(const std::string& organisation_id, const std::string& user_name,
                                           const std::string& user_id) override;
  StoreResult<std::optional<std::string>> find_scim_user_by_name(const std::string& organisation_id,
                                                                 const std::string& user_name) override;
  StoreResult<std::optional<std::string>> find_scim_user_by_external_id(const std::string& organisation_id,
                                                                        const std::string& external_id) override;
  StoreResult<std::optional<ScimUserRecord>> get_scim_user(const std::string& organisation_id,
                                                           const std::string& user_id) override;
  StoreResult<std::vector<ScimUserRecord>> list_scim_users(const std::string& organisation_id) override;
  StoreResult<void> put_scim_user(const ScimUserRecord& user, const std::optional<ScimUserRecord>& previous,
                                  std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_scim_user(const ScimUserRecord& user, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<std::string>> claim_scim_group_name(const std::string& organisation_id,
                                                                const std::string& display_name,
                                                                const std::string& group_id) override;
  StoreResult<void> release_scim_group_name(const std::string& organisation_id, const std::string& display_name,
                                            const std::string& group_id) override;
  StoreResult<std::optional<ScimGroupRecord>> get_scim_group(const std::string& organisation_id,
                                                             const std::string& group_id) override;
  StoreResult<std::vector<ScimGroupRecord>> list_scim_groups(const std::string& organisation_id) override;
  StoreResult<void> put_scim_group(const ScimGroupRecord& group, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_scim_group(const ScimGroupRecord& group, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> list_scim_group_members(const std::string& organisation_id,
                                                                const std::string& group_id) override;
  StoreResult<std::vector<std::string>> list_scim_user_groups(const std::string& organisation_id,
                                                              const std::string& user_id) override;
  StoreResult<void> change_scim_group_members(const std::string& organisation_id, const std::string& group_id,
                                              std::span<const std::string> added, std::span<const std::string> removed,
                                              std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<AccessGrantRecord>> list_scim_user_grants(const std::string& organisation_id,
                                                                    const std::string& user_id) override;
  StoreResult<std::vector<AccessGrantRecord>> list_scim_grants(const std::string& organisation_id) override;
  StoreResult<void> change_scim_grants(std::span<const AccessGrantRecord> write,
                                       std::span<const AccessGrantRecord> remove,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<OrganisationDomainRecord>> list_organisation_domains(
      const std::string& organisation_id) override;
  StoreResult<void> put_organisation_domain(const OrganisationDomainRecord& domain,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_organisation_domain(const OrganisationDomainRecord& domain,
                                               std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> find_verified_domain_organisations(const std::string& domain) override;

 private:
  Area<ScimState> state_;
};

}  // namespace ruk::store::memory
