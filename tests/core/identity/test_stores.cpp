#include "test_stores.hpp"

#include <stdexcept>

#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

namespace ruk::identity::testing {

using store::StoreError;
using store::StoreResult;

std::optional<StoreError> FaultSwitch::take() {
  if (count <= 0) return std::nullopt;
  --count;
  return transient ? StoreError::transient("database is locked") : StoreError::backend("disk I/O error");
}

// ---- sessions

StoreResult<void> TestSessionStore::create_session(const store::SessionRecord& record) {
  return real_->create_session(record);
}
StoreResult<bool> TestSessionStore::update_session_tokens(const store::SessionRecord& record) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = update_faults.take()) return fail(*e);
  }
  return real_->update_session_tokens(record);
}
StoreResult<bool> TestSessionStore::reauthenticate_session(const std::string& token_hash, Instant at) {
  return real_->reauthenticate_session(token_hash, at);
}
StoreResult<std::optional<store::SessionRecord>> TestSessionStore::get_session(const std::string& token_hash) {
  ++get_calls;
  {
    std::lock_guard lock(mutex_);
    if (auto e = get_faults.take()) return fail(*e);
  }
  return real_->get_session(token_hash);
}
StoreResult<bool> TestSessionStore::mark_session_checked(const std::string& token_hash, Instant expected, Instant next) {
  return real_->mark_session_checked(token_hash, expected, next);
}
StoreResult<void> TestSessionStore::delete_session(const std::string& token_hash) {
  return real_->delete_session(token_hash);
}
StoreResult<bool> TestSessionStore::take_session(const std::string& token_hash, Instant expected) {
  return real_->take_session(token_hash, expected);
}
StoreResult<void> TestSessionStore::delete_user_sessions(const std::string& organisation_id, const std::string& user_id,
                                                         const std::optional<std::string>& keep) {
  return real_->delete_user_sessions(organisation_id, user_id, keep);
}
StoreResult<std::vector<store::SessionRecord>> TestSessionStore::list_user_sessions(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  return real_->list_user_sessions(organisation_id, user_id);
}
std::optional<store::SessionRecord> TestSessionStore::raw(const std::string& token_hash) {
  return real_->get_session(token_hash).value();
}

// ---- login flows

StoreResult<void> TestLoginFlowStore::put_login_flow(const std::string& id_hash, const std::string& sealed,
                                                     store::Ttl ttl) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->put_login_flow(id_hash, sealed, ttl);
}
StoreResult<std::optional<std::string>> TestLoginFlowStore::get_login_flow(const std::string& id_hash) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->get_login_flow(id_hash);
}
StoreResult<void> TestLoginFlowStore::delete_login_flow(const std::string& id_hash) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->delete_login_flow(id_hash);
}
StoreResult<std::optional<std::string>> TestLoginFlowStore::take_login_flow(const std::string& id_hash) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->take_login_flow(id_hash);
}
std::optional<std::string> TestLoginFlowStore::raw(const std::string& id_hash) {
  return real_->get_login_flow(id_hash).value();
}

// ---- users

StoreResult<void> TestUserStore::create_user(const store::UserRecord& record, std::span<const store::OutboxEvent> events) {
  auto created = real_->create_user(record, events);
  if (created) {
    std::lock_guard lock(mutex_);
    events_.insert(events_.end(), events.begin(), events.end());
  }
  return created;
}
StoreResult<std::optional<store::UserRecord>> TestUserStore::get_user(const std::string& organisation_id,
                                                                      const std::string& user_id) {
  return real_->get_user(organisation_id, user_id);
}
StoreResult<std::optional<store::UserRecord>> TestUserStore::find_user_by_email(const std::string& organisation_id,
                                                                                const std::string& email_lower) {
  return real_->find_user_by_email(organisation_id, email_lower);
}
StoreResult<store::Page<store::UserRecord>> TestUserStore::list_users_after_email(
    const std::string& organisation_id, const store::PageRequest& page, const std::optional<std::string>& search) {
  return real_->list_users_after_email(organisation_id, page, search);
}
StoreResult<void> TestUserStore::update_user(const store::UserRecord& before, const store::UserRecord& after,
                                             std::span<const store::OutboxEvent> events) {
  bool interfere = false;
  {
    std::lock_guard lock(mutex_);
    if (concurrent_changes > 0) {
      --concurrent_changes;
      interfere = true;
    }
  }
  if (interfere) {
    store::UserRecord changed = before;
    // A status change always conflicts with a write made from the record as it was.
    changed.status = before.status == store::UserStatus::kActive ? store::UserStatus::kInvited : store::UserStatus::kActive;
    if (!real_->update_user(before, changed, {})) throw std::runtime_error("could not interfere");
  }
  auto written = real_->update_user(before, after, events);
  if (written) {
    std::lock_guard lock(mutex_);
    events_.insert(events_.end(), events.begin(), events.end());
  }
  return written;
}
StoreResult<std::uint64_t> TestUserStore::count_active_owners(const std::string& organisation_id) {
  return real_->count_active_owners(organisation_id);
}
StoreResult<std::vector<store::UserRef>> TestUserStore::find_users_by_identity(const store::UserIdentity& identity) {
  return real_->find_users_by_identity(identity);
}
StoreResult<void> TestUserStore::delete_user(const store::UserRecord& record, std::span<const store::OutboxEvent> events) {
  return real_->delete_user(record, events);
}
void TestUserStore::put(const store::UserRecord& record) {
  auto current = real_->get_user(record.organisation_id, record.id).value();
  auto written = current ? real_->update_user(*current, record, {}) : real_->create_user(record, {});
  if (!written) throw std::runtime_error("test user not stored: " + written.error().message());
}
std::vector<store::OutboxEvent> TestUserStore::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

// ---- organisations

StoreResult<void> TestOrganisationStore::create_organisation(const store::OrganisationRecord& record,
                                                             std::span<const store::OutboxEvent> events) {
  return real_->create_organisation(record, events);
}
StoreResult<void> TestOrganisationStore::create_organisation_with_owner(const store::OrganisationRecord& record,
                                                                        const store::UserRecord& owner,
                                                                        std::span<const store::OutboxEvent> events) {
  return real_->create_organisation_with_owner(record, owner, events);
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::get_organisation(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->get_organisation(id);
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::get_organisation_by_slug(
    const std::string& slug) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  return real_->get_organisation_by_slug(slug);
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::find_organisation_by_issuer(
    const std::string& issuer_org_id) {
  return real_->find_organisation_by_issuer(issuer_org_id);
}
StoreResult<store::Page<store::OrganisationRecord>> TestOrganisationStore::list_organisations(
    const store::PageRequest& page) {
  return real_->list_organisations(page);
}
StoreResult<void> TestOrganisationStore::update_organisation(const store::OrganisationRecord& record,
                                                             std::span<const store::OutboxEvent> events) {
  return real_->update_organisation(record, events);
}
StoreResult<bool> TestOrganisationStore::swap_login_config(const std::string& organisation_id,
                                                           const store::LoginConfigRecord& expected,
                                                           const store::LoginConfigRecord& replacement, Instant at,
                                                           std::span<const store::OutboxEvent> events) {
  return real_->swap_login_config(organisation_id, expected, replacement, at, events);
}
StoreResult<void> TestOrganisationStore::set_organisation_logo(const std::string& organisation_id,
                                                               const std::optional<store::ImageName>& logo, Instant at,
                                                               std::span<const store::OutboxEvent> events) {
  return real_->set_organisation_logo(organisation_id, logo, at, events);
}
StoreResult<void> TestOrganisationStore::set_app_approval(const std::string& organisation_id,
                                                          store::AppApproval approval, Instant at,
                                                          std::span<const store::OutboxEvent> events) {
  return real_->set_app_approval(organisation_id, approval, at, events);
}
void TestOrganisationStore::put(const store::OrganisationRecord& record) {
  auto current = real_->get_organisation(record.id).value();
  if (!current) {
    if (!real_->create_organisation(record, {})) throw std::runtime_error("test organisation not stored");
    return;
  }
  if (!real_->update_organisation(record, {})) throw std::runtime_error("test organisation not updated");
  if (!real_->swap_login_config(record.id, current->login_config, record.login_config, record.updated_at, {}).value()) {
    throw std::runtime_error("test login configuration not stored");
  }
}

// ---- outbox

StoreResult<void> TestOutboxStore::append_outbox(std::span<const store::OutboxEvent> events) {
  {
    std::lock_guard lock(mutex_);
    if (auto e = faults.take()) return fail(*e);
  }
  auto appended = real_->append_outbox(events);
  if (appended) {
    std::lock_guard lock(mutex_);
    events_.insert(events_.end(), events.begin(), events.end());
  }
  return appended;
}
StoreResult<void> TestOutboxStore::mark_outbox_published(const std::string& event_id, store::Ttl retention) {
  return real_->mark_outbox_published(event_id, retention);
}
StoreResult<store::OutboxPage> TestOutboxStore::list_unpublished_outbox(std::int32_t shard,
                                                                        const std::optional<std::string>& after,
                                                                        Instant created_before, std::uint64_t limit) {
  return real_->list_unpublished_outbox(shard, after, created_before, limit);
}
std::vector<store::OutboxEvent> TestOutboxStore::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

TestStores::TestStores(std::shared_ptr<const Clock> clock) {
  auto connection = store::sqlite::open_local_database(dir.path() / store::sqlite::kDatabaseFileName);
  if (!connection) throw std::runtime_error("test database: " + connection.error().message());
  sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*connection), std::move(clock));
  const store::Stores& real = sqlite->stores();
  sessions = std::make_shared<TestSessionStore>(real.session_store);
  flows = std::make_shared<TestLoginFlowStore>(real.login_flow_store);
  attempts = real.login_attempt_store;
  users = std::make_shared<TestUserStore>(real.user_store);
  organisations = std::make_shared<TestOrganisationStore>(real.organisation_store);
  outbox = std::make_shared<TestOutboxStore>(real.outbox_store);
  bundle = std::make_shared<store::Stores>();
  bundle->session_store = sessions;
  bundle->login_flow_store = flows;
  bundle->login_attempt_store = attempts;
  bundle->user_store = users;
  bundle->organisation_store = organisations;
  bundle->outbox_store = outbox;
}

TestStores::~TestStores() = default;

}  // namespace ruk::identity::testing
