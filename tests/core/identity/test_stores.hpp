// Small in-memory versions of the store interfaces that sign-in uses, for the identity tests
// until the memory store lands. Each keeps its state under one mutex, compares times as the
// stores do, and can be told to fail its next calls (transiently or not).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity::testing {

// Makes the next `count` calls of the chosen store fail.
struct FaultSwitch {
  int count = 0;
  bool transient = true;
  std::optional<store::StoreError> take();
};

class TestSessionStore final : public store::SessionStore {
 public:
  explicit TestSessionStore(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}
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

  std::optional<store::SessionRecord> raw(const std::string& token_hash) const;
  std::size_t size() const;
  FaultSwitch get_faults;
  FaultSwitch update_faults;

 private:
  store::SessionRecord* live(const std::string& token_hash);
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  std::map<std::string, store::SessionRecord> sessions_;
};

class TestLoginFlowStore final : public store::LoginFlowStore {
 public:
  explicit TestLoginFlowStore(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}
  store::StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed, store::Ttl ttl) override;
  store::StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) override;
  store::StoreResult<void> delete_login_flow(const std::string& id_hash) override;
  store::StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) override;

  std::size_t size() const;
  std::optional<std::string> raw(const std::string& id_hash) const;
  void replace_sealed(const std::string& id_hash, std::string sealed);
  FaultSwitch faults;

 private:
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, Instant>> rows_;
};

class TestLoginAttemptStore final : public store::LoginAttemptStore {
 public:
  store::StoreResult<std::uint32_t> record_login_attempt(const std::string& key, std::int64_t window_seconds,
                                                         Instant now) override;
  store::StoreResult<void> clear_login_attempts(const std::string& key) override;
  std::size_t count(const std::string& key) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Instant>> attempts_;
};

class TestUserStore final : public store::UserStore {
 public:
  store::StoreResult<void> create_user(const store::UserRecord& record, std::span<const store::OutboxEvent> events) override;
  store::StoreResult<std::optional<store::UserRecord>> get_user(const std::string& organisation_id,
                                                                const std::string& user_id) override;
  store::StoreResult<std::optional<store::UserRecord>> find_user_by_email(const std::string& organisation_id,
                                                                          const std::string& email_lower) override;
  store::StoreResult<store::Page<store::UserRecord>> list_users_after_email(
      const std::string&, const store::PageRequest&, const std::optional<std::string>&) override;
  store::StoreResult<void> update_user(const store::UserRecord& before, const store::UserRecord& after,
                                       std::span<const store::OutboxEvent> events) override;
  store::StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) override;
  store::StoreResult<std::vector<store::UserRef>> find_users_by_identity(const store::UserIdentity& identity) override;
  store::StoreResult<void> delete_user(const store::UserRecord& record, std::span<const store::OutboxEvent>) override;

  void put(const store::UserRecord& record);
  std::vector<store::OutboxEvent> events() const;
  // Changes the stored user behind the caller's back before each of the next `count` updates.
  int concurrent_changes = 0;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, store::UserRecord> users_;
  std::vector<store::OutboxEvent> events_;
};

class TestOrganisationStore final : public store::OrganisationStore {
 public:
  store::StoreResult<void> create_organisation(const store::OrganisationRecord& record,
                                               std::span<const store::OutboxEvent>) override;
  store::StoreResult<void> create_organisation_with_owner(const store::OrganisationRecord& record,
                                                          const store::UserRecord&,
                                                          std::span<const store::OutboxEvent>) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation(const std::string& id) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation_by_slug(const std::string& slug) override;
  store::StoreResult<std::optional<store::OrganisationRecord>> find_organisation_by_issuer(
      const std::string& issuer_org_id) override;
  store::StoreResult<store::Page<store::OrganisationRecord>> list_organisations(const store::PageRequest&) override;
  store::StoreResult<void> update_organisation(const store::OrganisationRecord& record,
                                               std::span<const store::OutboxEvent>) override;
  store::StoreResult<bool> swap_login_config(const std::string&, const store::LoginConfigRecord&,
                                             const store::LoginConfigRecord&, Instant,
                                             std::span<const store::OutboxEvent>) override;
  store::StoreResult<void> set_organisation_logo(const std::string&, const std::optional<store::ImageName>&, Instant,
                                                 std::span<const store::OutboxEvent>) override;
  store::StoreResult<void> set_app_approval(const std::string&, store::AppApproval, Instant,
                                            std::span<const store::OutboxEvent>) override;
  void put(const store::OrganisationRecord& record);
  FaultSwitch faults;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, store::OrganisationRecord> organisations_;
};

class TestOutboxStore final : public store::OutboxStore {
 public:
  store::StoreResult<void> append_outbox(std::span<const store::OutboxEvent> events) override;
  store::StoreResult<void> mark_outbox_published(const std::string&, store::Ttl) override;
  store::StoreResult<store::OutboxPage> list_unpublished_outbox(std::int32_t, const std::optional<std::string>&, Instant,
                                                                std::uint64_t) override;
  std::vector<store::OutboxEvent> events() const;
  FaultSwitch faults;

 private:
  mutable std::mutex mutex_;
  std::vector<store::OutboxEvent> events_;
};

// All of the above in one bundle.
struct TestStores {
  explicit TestStores(std::shared_ptr<const Clock> clock);
  std::shared_ptr<TestSessionStore> sessions;
  std::shared_ptr<TestLoginFlowStore> flows;
  std::shared_ptr<TestLoginAttemptStore> attempts;
  std::shared_ptr<TestUserStore> users;
  std::shared_ptr<TestOrganisationStore> organisations;
  std::shared_ptr<TestOutboxStore> outbox;
  std::shared_ptr<store::Stores> bundle;
};

}  // namespace ruk::identity::testing
