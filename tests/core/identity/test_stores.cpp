#include "test_stores.hpp"

#include <algorithm>

namespace ruk::identity::testing {

using store::StoreError;
using store::StoreResult;

std::optional<StoreError> FaultSwitch::take() {
  if (count <= 0) return std::nullopt;
  --count;
  return transient ? StoreError::transient("database is locked") : StoreError::backend("disk I/O error");
}

// ---- sessions

store::SessionRecord* TestSessionStore::live(const std::string& token_hash) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end() || it->second.expires_at <= clock_->now()) return nullptr;
  return &it->second;
}

StoreResult<void> TestSessionStore::create_session(const store::SessionRecord& record) {
  std::lock_guard lock(mutex_);
  sessions_[record.token_hash] = record;
  return {};
}

StoreResult<bool> TestSessionStore::update_session_tokens(const store::SessionRecord& record) {
  std::lock_guard lock(mutex_);
  if (auto e = update_faults.take()) return fail(*e);
  auto* s = live(record.token_hash);
  if (s == nullptr) return false;
  s->refresh_token_enc = record.refresh_token_enc;
  s->id_token_enc = record.id_token_enc;
  return true;
}

StoreResult<bool> TestSessionStore::reauthenticate_session(const std::string& token_hash, Instant at) {
  std::lock_guard lock(mutex_);
  auto* s = live(token_hash);
  if (s == nullptr) return false;
  s->reauthenticated_at = at;
  return true;
}

StoreResult<std::optional<store::SessionRecord>> TestSessionStore::get_session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  if (auto e = get_faults.take()) return fail(*e);
  auto* s = live(token_hash);
  if (s == nullptr) return std::optional<store::SessionRecord>{};
  return std::optional<store::SessionRecord>(*s);
}

StoreResult<bool> TestSessionStore::mark_session_checked(const std::string& token_hash, Instant expected, Instant next) {
  std::lock_guard lock(mutex_);
  auto* s = live(token_hash);
  if (s == nullptr || s->checked_at != expected) return false;
  s->checked_at = next;
  return true;
}

StoreResult<void> TestSessionStore::delete_session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token_hash);
  return {};
}

StoreResult<bool> TestSessionStore::take_session(const std::string& token_hash, Instant expected) {
  std::lock_guard lock(mutex_);
  auto* s = live(token_hash);
  if (s == nullptr || s->checked_at != expected) return false;
  sessions_.erase(token_hash);
  return true;
}

StoreResult<void> TestSessionStore::delete_user_sessions(const std::string& organisation_id, const std::string& user_id,
                                                         const std::optional<std::string>& keep) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const auto& entry) {
    const auto& s = entry.second;
    return s.organisation_id == organisation_id && s.user_id == user_id && (!keep || *keep != s.token_hash);
  });
  return {};
}

StoreResult<std::vector<store::SessionRecord>> TestSessionStore::list_user_sessions(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  std::lock_guard lock(mutex_);
  std::vector<store::SessionRecord> out;
  for (const auto& [hash, s] : sessions_) {
    if (s.organisation_id == organisation_id && s.user_id == user_id && s.expires_at > clock_->now()) out.push_back(s);
  }
  return out;
}

std::optional<store::SessionRecord> TestSessionStore::raw(const std::string& token_hash) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::size_t TestSessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

// ---- login flows

StoreResult<void> TestLoginFlowStore::put_login_flow(const std::string& id_hash, const std::string& sealed,
                                                     store::Ttl ttl) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  rows_[id_hash] = {sealed, clock_->now().plus(ttl)};
  return {};
}

StoreResult<std::optional<std::string>> TestLoginFlowStore::get_login_flow(const std::string& id_hash) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  auto it = rows_.find(id_hash);
  if (it == rows_.end() || it->second.second <= clock_->now()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second.first);
}

StoreResult<void> TestLoginFlowStore::delete_login_flow(const std::string& id_hash) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  rows_.erase(id_hash);
  return {};
}

StoreResult<std::optional<std::string>> TestLoginFlowStore::take_login_flow(const std::string& id_hash) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  auto it = rows_.find(id_hash);
  if (it == rows_.end()) return std::optional<std::string>{};
  auto row = it->second;
  rows_.erase(it);
  if (row.second <= clock_->now()) return std::optional<std::string>{};
  return std::optional<std::string>(row.first);
}

std::size_t TestLoginFlowStore::size() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

std::optional<std::string> TestLoginFlowStore::raw(const std::string& id_hash) const {
  std::lock_guard lock(mutex_);
  auto it = rows_.find(id_hash);
  if (it == rows_.end()) return std::nullopt;
  return it->second.first;
}

void TestLoginFlowStore::replace_sealed(const std::string& id_hash, std::string sealed) {
  std::lock_guard lock(mutex_);
  rows_.at(id_hash).first = std::move(sealed);
}

// ---- attempts

StoreResult<std::uint32_t> TestLoginAttemptStore::record_login_attempt(const std::string& key,
                                                                       std::int64_t window_seconds, Instant now) {
  std::lock_guard lock(mutex_);
  auto& times = attempts_[key];
  const Instant cutoff = now.minus(std::chrono::seconds(window_seconds));
  std::erase_if(times, [&](Instant t) { return t <= cutoff; });
  if (times.size() >= 1000) return 1001u;
  times.push_back(now);
  return static_cast<std::uint32_t>(times.size());
}

StoreResult<void> TestLoginAttemptStore::clear_login_attempts(const std::string& key) {
  std::lock_guard lock(mutex_);
  attempts_.erase(key);
  return {};
}

std::size_t TestLoginAttemptStore::count(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = attempts_.find(key);
  return it == attempts_.end() ? 0 : it->second.size();
}

// ---- users

StoreResult<void> TestUserStore::create_user(const store::UserRecord& record, std::span<const store::OutboxEvent> events) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, u] : users_) {
    if (u.organisation_id == record.organisation_id && u.email_lower == record.email_lower) {
      return fail(StoreError::conflict("user email"));
    }
  }
  users_[{record.organisation_id, record.id}] = record;
  events_.insert(events_.end(), events.begin(), events.end());
  return {};
}

StoreResult<std::optional<store::UserRecord>> TestUserStore::get_user(const std::string& organisation_id,
                                                                      const std::string& user_id) {
  std::lock_guard lock(mutex_);
  auto it = users_.find({organisation_id, user_id});
  if (it == users_.end()) return std::optional<store::UserRecord>{};
  return std::optional<store::UserRecord>(it->second);
}

StoreResult<std::optional<store::UserRecord>> TestUserStore::find_user_by_email(const std::string& organisation_id,
                                                                                const std::string& email_lower) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, u] : users_) {
    if (u.organisation_id == organisation_id && u.email_lower == email_lower) return std::optional<store::UserRecord>(u);
  }
  return std::optional<store::UserRecord>{};
}

StoreResult<store::Page<store::UserRecord>> TestUserStore::list_users_after_email(const std::string&,
                                                                                  const store::PageRequest&,
                                                                                  const std::optional<std::string>&) {
  return store::Page<store::UserRecord>{};
}

StoreResult<void> TestUserStore::update_user(const store::UserRecord& before, const store::UserRecord& after,
                                             std::span<const store::OutboxEvent> events) {
  std::lock_guard lock(mutex_);
  auto it = users_.find({before.organisation_id, before.id});
  if (it == users_.end()) return fail(StoreError::conflict("user changed"));
  if (concurrent_changes > 0) {
    --concurrent_changes;
    it->second.updated_at = it->second.updated_at.plus(std::chrono::nanoseconds(1));
  }
  if (it->second != before) return fail(StoreError::conflict("user changed"));
  it->second = after;
  events_.insert(events_.end(), events.begin(), events.end());
  return {};
}

StoreResult<std::uint64_t> TestUserStore::count_active_owners(const std::string& organisation_id) {
  std::lock_guard lock(mutex_);
  std::uint64_t n = 0;
  for (const auto& [key, u] : users_) n += u.organisation_id == organisation_id && store::is_active_owner(u);
  return n;
}

StoreResult<std::vector<store::UserRef>> TestUserStore::find_users_by_identity(const store::UserIdentity& identity) {
  std::lock_guard lock(mutex_);
  std::vector<store::UserRef> out;
  for (const auto& [key, u] : users_) {
    if (u.identity && *u.identity == identity) out.push_back({u.organisation_id, u.id});
  }
  return out;
}

StoreResult<void> TestUserStore::delete_user(const store::UserRecord& record, std::span<const store::OutboxEvent>) {
  std::lock_guard lock(mutex_);
  users_.erase({record.organisation_id, record.id});
  return {};
}

void TestUserStore::put(const store::UserRecord& record) {
  std::lock_guard lock(mutex_);
  users_[{record.organisation_id, record.id}] = record;
}

std::vector<store::OutboxEvent> TestUserStore::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// ---- organisations

StoreResult<void> TestOrganisationStore::create_organisation(const store::OrganisationRecord& record,
                                                             std::span<const store::OutboxEvent>) {
  put(record);
  return {};
}
StoreResult<void> TestOrganisationStore::create_organisation_with_owner(const store::OrganisationRecord& record,
                                                                        const store::UserRecord&,
                                                                        std::span<const store::OutboxEvent>) {
  put(record);
  return {};
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::get_organisation(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  auto it = organisations_.find(id);
  if (it == organisations_.end()) return std::optional<store::OrganisationRecord>{};
  return std::optional<store::OrganisationRecord>(it->second);
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::get_organisation_by_slug(
    const std::string& slug) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  for (const auto& [id, o] : organisations_) {
    if (o.slug == slug) return std::optional<store::OrganisationRecord>(o);
  }
  return std::optional<store::OrganisationRecord>{};
}
StoreResult<std::optional<store::OrganisationRecord>> TestOrganisationStore::find_organisation_by_issuer(
    const std::string& issuer_org_id) {
  std::lock_guard lock(mutex_);
  for (const auto& [id, o] : organisations_) {
    if (o.issuer_org_id == issuer_org_id) return std::optional<store::OrganisationRecord>(o);
  }
  return std::optional<store::OrganisationRecord>{};
}
StoreResult<store::Page<store::OrganisationRecord>> TestOrganisationStore::list_organisations(const store::PageRequest&) {
  return store::Page<store::OrganisationRecord>{};
}
StoreResult<void> TestOrganisationStore::update_organisation(const store::OrganisationRecord& record,
                                                             std::span<const store::OutboxEvent>) {
  std::lock_guard lock(mutex_);
  auto it = organisations_.find(record.id);
  if (it == organisations_.end()) return fail(StoreError::backend("organisation missing"));
  it->second = record;
  return {};
}
StoreResult<bool> TestOrganisationStore::swap_login_config(const std::string&, const store::LoginConfigRecord&,
                                                           const store::LoginConfigRecord&, Instant,
                                                           std::span<const store::OutboxEvent>) {
  return false;
}
StoreResult<void> TestOrganisationStore::set_organisation_logo(const std::string&, const std::optional<store::ImageName>&,
                                                               Instant, std::span<const store::OutboxEvent>) {
  return {};
}
StoreResult<void> TestOrganisationStore::set_app_approval(const std::string&, store::AppApproval, Instant,
                                                          std::span<const store::OutboxEvent>) {
  return {};
}
void TestOrganisationStore::put(const store::OrganisationRecord& record) {
  std::lock_guard lock(mutex_);
  organisations_[record.id] = record;
}

// ---- outbox

StoreResult<void> TestOutboxStore::append_outbox(std::span<const store::OutboxEvent> events) {
  std::lock_guard lock(mutex_);
  if (auto e = faults.take()) return fail(*e);
  events_.insert(events_.end(), events.begin(), events.end());
  return {};
}
StoreResult<void> TestOutboxStore::mark_outbox_published(const std::string&, store::Ttl) { return {}; }
StoreResult<store::OutboxPage> TestOutboxStore::list_unpublished_outbox(std::int32_t, const std::optional<std::string>&,
                                                                        Instant, std::uint64_t) {
  return store::OutboxPage{};
}
std::vector<store::OutboxEvent> TestOutboxStore::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

TestStores::TestStores(std::shared_ptr<const Clock> clock)
    : sessions(std::make_shared<TestSessionStore>(clock)),
      flows(std::make_shared<TestLoginFlowStore>(clock)),
      attempts(std::make_shared<TestLoginAttemptStore>()),
      users(std::make_shared<TestUserStore>()),
      organisations(std::make_shared<TestOrganisationStore>()),
      outbox(std::make_shared<TestOutboxStore>()),
      bundle(std::make_shared<store::Stores>()) {
  bundle->session_store = sessions;
  bundle->login_flow_store = flows;
  bundle->login_attempt_store = attempts;
  bundle->user_store = users;
  bundle->organisation_store = organisations;
  bundle->outbox_store = outbox;
}

}  // namespace ruk::identity::testing
