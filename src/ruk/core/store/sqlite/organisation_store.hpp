// The SQLite store's organisations (slug claims, login configuration, logo, app approval) and users
// (unique e-mails per organisation, the three-way update with its stale-copy and last-owner checks,
// the organisation's user count). Safe from any thread: each operation runs under the database's
// one lock, every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteOrganisationStore final : public OrganisationStore {
 public:
  explicit SqliteOrganisationStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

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
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteUserStore final : public UserStore {
 public:
  explicit SqliteUserStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> create_user(const UserRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<UserRecord>> get_user(const std::string& organisation_id,
                                                  const std::string& user_id) override;
  StoreResult<std::optional<UserRecord>> find_user_by_email(const std::string& organisation_id,
                                                            const std::string& email_lower) override;
  StoreResult<Page<UserRecord>> list_users_after_email(const std::string& organisation_id, const PageRequest& page,
                                                       const std::optional<std::string>& search) override;
  StoreResult<void> update_user(const UserRecord& before, const UserRecord& after,
                                std::span<const OutboxEvent> events) override;
  StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) override;
  StoreResult<std::vector<UserRef>> find_users_by_identity(const UserIdentity& identity) override;
  StoreResult<void> delete_user(const UserRecord& record, std::span<const OutboxEvent> events) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
