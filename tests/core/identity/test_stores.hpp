// The stores of the identity tests: the real SQLite store in a private temporary directory,
// reached through thin wrappers that can make chosen operations fail (transiently or not) or
// change a user behind the caller's back, and that keep what the tests need to inspect.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/store/temp_dir.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::store::sqlite {
class SqliteStore;
}

namespace ruk::identity::testing {

// Makes the next `count` calls of the chosen operations fail.
struct FaultSwitch {
  int count = 0;
  bool transient = true;
  std::optional<store::StoreError> take();
};

class TestSessionStore final : public store::SessionStore {
 public:
  explicit TestSessionStore(std::shared_ptr<store::SessionStore> real) : real_(std::move(real)) {}
  store::StoreResult<void> create_session(const store::SessionRecord& record) override;
  store::StoreResult<bool> update_session_tokens(const store::SessionRecord& record) override;
  store::StoreResult<bool> reauthenticate_session(const std::string& token_hash, Instant at) override;
  store::StoreResult<std::optional<store::SessionRecord>> get_session(const std::string& token_hash) override;
  store::StoreResult<bool> mark_session_checked(const std::string& token_hash, Instant expected, Instant next) override;
  store::StoreResult<void> delete_session(const std::string& token_hash) override;
  store::StoreResult<bool> take_session(const std::string& token_hash, Instant expected) override;
  store::StoreResult<void> delete_user_sessions(const std::string& organisation_id, const std::string& user_id,
                                                const std::optional<std::string>& keep) override;
  store::StoreResult<std::vector<store::SessionRecord>> list_user_sessions(const std::string& organisation_id,
                                                                           const std::string& user_id) override;

  // The live session under the hash, read past the fault switches.
  std::optional<store::SessionRecord> raw(const std::string& token_hash);
  FaultSwitch get_faults;
  FaultSwitch update_faults;
  std::atomic<int> get_calls{0};

 private:
  std::mutex mutex_;
  std::shared_ptr<store::SessionStore> real_;
};

class TestLoginFlowStore final : public store::LoginFlowStore {
 public:
  explicit TestLoginFlowStore(std::shared_ptr<store::LoginFlowStore> real) : real_(std::move(real)) {}
  store::StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed, store::Ttl ttl) override;
  store::StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) override;
  store::StoreResult<void> delete_login_flow(const std::string& id_hash) override;
  store::StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) override;

  std::optional<std::string> raw(const std::string& id_hash);
  FaultSwitch faults;

 private:
  std::mutex mutex_;
  std::shared_ptr<store::LoginFlowStore> real_;
};

class TestUserStore final : public store::UserStore {
 public:
  explicit TestUserStore(std::shared_ptr<store::UserStore> real) : real_(std::move(real)) {}
  store::StoreResult<void> create_user(const store::UserRecord& record, std::span<const store::OutboxEvent> events) override;
  store::StoreResult<std::optional<store::UserRecord>> get_user(const std::string& organisation_id,
                                                                const std::string& user_id) override;
  store::StoreResult<std::optional<store::UserRecord>> find_user_by_email(const std::string& organisation_id,
                                                                          const std::string& email_lower) override;
  store::StoreResult<store::Page<store::UserRecord>> list_users_after_email(
      const std::string& organisation_id, const store::PageRequest& page,
      const std::optional<std::string>& search) override;
  store::StoreResult<void> update_user(const store::UserRecord& before, const store::UserRecord& after,
                                       std::span<const store::OutboxEvent> events) override;
  store::StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) override;
  store::StoreResult<std::vector<store::UserRef>> find_users_by_identity(const store::UserIdentity& identity) override;
  store::StoreResult<void> delete_user(const store::UserRecord& record,
                                       std::span<const store::OutboxEvent> events) override;

  // Creates or overwrites the user.
  void put(const store::UserRecord& record);
  // The events that user writes carried, in order.
  std::vector<store::OutboxEvent> events();
  // Changes the stored user behind the caller's back before each of the next `count` updates.
  int concurrent_changes = 0;

 private:
  std::mutex mutex_;
  std::shared_ptr<store::UserStore> real_;
  std::vector<store::OutboxEvent> events_;
};

class TestOrganisationStore final : public store::OrganisationStore {
 public:
  explicit TestOrganisationStore(std::shared_ptr<store::OrganisationStore> real) : real_(std::move(real)) {}
  store::StoreResult<void> create_organisation(const store::OrganisationRecord& record,
                                               std::span<const store::OutboxEvent> events) override;
  store::StoreResult<void> create_organisation_with_owner(const store::OrganisationRecord& record,
                                                          const store::UserRecord& owner,
                                                          std::span<const store::OutboxEvent> events) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation(const std::string& id) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation_by_slug(const std::string& slug) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> find_organisation_by_issuer(
      const std::string& issuer_org_id) override;
  store::StoreResult<store::Page<store::OrganisationRecord>> list_organisations(const store::PageRequest& page) override;
  store::StoreResult<void> update_organisation(const store::OrganisationRecord& record,
                                               std::span<const store::OutboxEvent> events) override;
  store::StoreResult<bool> swap_login_config(const std::string& organisation_id, const store::LoginConfigRecord& expected,
                                             const store::LoginConfigRecord& replacement, Instant at,
                                             std::span<const store::OutboxEvent> events) override;
  store::StoreResult<void> set_organisation_logo(const std::string& organisation_id,
                                                 const std::optional<store::ImageName>& logo, Instant at,
                                                 std::span<const store::OutboxEvent> events) override;
  store::StoreResult<void> set_app_approval(const std::string& organisation_id, store::AppApproval approval, Instant at,
                                            std::span<const store::OutboxEvent> events) override;
  // Creates the organisation, or stores its name, issuer id and login configuration.
  void put(const store::OrganisationRecord& record);
  FaultSwitch faults;

 private:
  std::mutex mutex_;
  std::shared_ptr<store::OrganisationStore> real_;
};

class TestOutboxStore final : public store::OutboxStore {
 public:
  explicit TestOutboxStore(std::shared_ptr<store::OutboxStore> real) : real_(std::move(real)) {}
  store::StoreResult<void> append_outbox(std::span<const store::OutboxEvent> events) override;
  store::StoreResult<void> mark_outbox_published(const std::string& event_id, store::Ttl retention) override;
  store::StoreResult<store::OutboxPage> list_unpublished_outbox(std::int32_t shard, const std::optional<std::string>& after,
                                                                Instant created_before, std::uint64_t limit) override;
  // The events appended directly (not those stored with a user write).
  std::vector<store::OutboxEvent> events();
  FaultSwitch faults;

 private:
  std::mutex mutex_;
  std::shared_ptr<store::OutboxStore> real_;
  std::vector<store::OutboxEvent> events_;
};

// The SQLite store in a temporary directory, with the wrappers above in its bundle.
struct TestStores {
  explicit TestStores(std::shared_ptr<const Clock> clock);
  ~TestStores();
  store::testing::TempDir dir;
  std::shared_ptr<store::sqlite::SqliteStore> sqlite;
  std::shared_ptr<TestSessionStore> sessions;
  std::shared_ptr<TestLoginFlowStore> flows;
  std::shared_ptr<store::LoginAttemptStore> attempts;
  std::shared_ptr<TestUserStore> users;
  std::shared_ptr<TestOrganisationStore> organisations;
  std::shared_ptr<TestOutboxStore> outbox;
  std::shared_ptr<store::Stores> bundle;
};

}  // namespace ruk::identity::testing
