// The memory store's organisations (unique slugs) and users (unique e-mails per organisation,
// three-way merged updates with the stale-copy and last-owner checks). Safe from any thread (the
// store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::store::memory {

struct OrganisationState;
struct WorkspaceState;

class MemoryOrganisationStore final : public OrganisationStore {
 public:
  explicit MemoryOrganisationStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> create_organisation(const OrganisationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> create_organisation_with_owner(const OrganisationRecord& record, const UserRecord& owner,
                                                   std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<OrganisationRecord>> get_organisation(const std::string& id) override;
  StoreResult<std::optional<OrganisationRecord>> get_organisation_by_slug(const std::string& slug) override;
  StoreResult<std::optional<OrganisationRecord>> find_organisation_by_issuer(const std::string& issuer_org_id) override;
  StoreResult<Page<OrganisationRecord>> list_organisations(const PageRequest& page) override;
  StoreResult<void> update_organisation(const OrganisationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<OrganisationRecord> change_organisation_profile(const std::string& organisation_id,
                                                              const OrganisationProfileChange& change,
                                                              std::span<const OutboxEvent> events) override;
  StoreResult<bool> swap_login_config(const std::string& organisation_id, const LoginConfigRecord& expected,
                                      const LoginConfigRecord& replacement, Instant at,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> set_organisation_logo(const std::string& organisation_id, const std::optional<ImageName>& logo,
                                          Instant at, std::span<const OutboxEvent> events) override;
  StoreResult<void> set_app_approval(const std::string& organisation_id, AppApproval app_approval, Instant at,
                                     std::span<const OutboxEvent> events) override;

 private:
  Area<OrganisationState> state_;
};

class MemoryUserStore final : public UserStore {
 public:
  explicit MemoryUserStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> create_user(const UserRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<UserRecord>> get_user(const std::string& organisation_id,
                                                  const std::string& user_id) override;
  StoreResult<std::optional<UserRecord>> find_user_by_email(const std::string& organisation_id,
                                                            const std::string& email_lower) override;
  // The search text is lower-cased and cut to its first 32 characters before it is matched.
  StoreResult<Page<UserRecord>> list_users_after_email(const std::string& organisation_id, const PageRequest& page,
                                                       const std::optional<std::string>& search) override;
  StoreResult<void> update_user(const UserRecord& before, const UserRecord& after,
                                std::span<const OutboxEvent> events) override;
  StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) override;
  StoreResult<std::vector<UserRef>> find_users_by_identity(const UserIdentity& identity) override;
  // Removes the user's space memberships whether or not the user was stored; the user count
  // follows the stored row's status.
  StoreResult<void> delete_user(const UserRecord& record, std::span<const OutboxEvent> events) override;

 private:
  Area<OrganisationState> state_;
  Area<WorkspaceState> spaces_;  // a deleted user's memberships go with it
};

}  // namespace ruk::store::memory
