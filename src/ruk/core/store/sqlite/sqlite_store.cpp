// The store object: its constructor, the probe, the expiry sweep and the bundle assignment.
#include "ruk/core/store/sqlite/sqlite_store.hpp"

#include "ruk/core/store/sqlite/rows.hpp"

namespace ruk::store::sqlite {

SqliteStore::SqliteStore(std::unique_ptr<Connection> conn, std::shared_ptr<const Clock> clock)
    : conn_(std::move(conn)), clock_(std::move(clock)) {}

StoreResult<void> SqliteStore::ping() {
  return with_read([](Connection& conn) -> StoreResult<void> {
    bool answered = false;
    RUK_CHECK(conn.query("SELECT 1", {}, [&](const Row&) -> StoreResult<bool> {
      answered = true;
      return false;
    }, Caching::kOnce));
    if (!answered) return fail(StoreError::backend("the database answered no row to its probe"));
    return {};
  });
}

StoreResult<std::uint64_t> SqliteStore::sweep_expired_rows() {
  static constexpr const char* kTables[] = {"sessions", "login_attempts", "login_flows", "outbox",
                                            "processed_events", "jobs", "unpublished_jobs", "job_keys",
                                            "leases", "audit", "notifications"};
  const std::int64_t now_ns = now().unix_nanos();
  return with_write([&](Connection& conn) -> StoreResult<std::uint64_t> {
    std::uint64_t total = 0;
    for (const char* table : kTables) {
      const std::string sql = std::string("DELETE FROM ") + table + " WHERE expires_ns <= ?1";
      total += static_cast<std::uint64_t>(RUK_TRY(conn.execute(sql, {now_ns}, Caching::kOnce)));
    }
    return total;
  });
}

void assign_sqlite_stores(Stores& s, const std::shared_ptr<SqliteStore>& store) {
  s.organisation_store = store;
  s.user_store = store;
  s.session_store = store;
  s.conversation_store = store;
  s.conversation_ux_store = store;
  s.login_attempt_store = store;
  s.store_probe = store;
  s.outbox_store = store;
  s.processed_event_store = store;
  s.job_store = store;
  s.lease_store = store;
  s.login_flow_store = store;
  s.pending_email_store = store;
  s.cursor_store = store;
  s.workspace_store = store;
  s.file_store = store;
  s.storage_usage_store = store;
  s.audit_store = store;
  s.data_export_store = store;
  s.service_identity_store = store;
  s.trigger_store = store;
  s.flow_store = store;
  s.people_store = store;
  s.channel_store = store;
  s.ask_store = store;
  s.chat_mirror_store = store;
  s.push_subscription_store = store;
}

// ---- Areas not kept in the Local organisation: fixed answers, no lock, no state ----

namespace {
constexpr const char* kNoServiceIdentities = "service identities are not available in the Local organisation";
}  // namespace

StoreResult<void> SqliteStore::create_service_identity(const ServiceIdentityRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<std::optional<ServiceIdentityRecord>> SqliteStore::get_service_identity(const std::string&,
                                                                                    const std::string&) {
  return std::optional<ServiceIdentityRecord>{};
}
StoreResult<std::vector<ServiceIdentityRecord>> SqliteStore::list_service_identities(const std::string&) {
  return std::vector<ServiceIdentityRecord>{};
}
StoreResult<bool> SqliteStore::create_service_identity_within_limit(const ServiceIdentityRecord&, std::size_t,
                                                                   std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteStore::update_service_identity(const ServiceIdentityRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteStore::delete_service_identity(const ServiceIdentityRecord&, std::span<const ApiKeyRecord>,
                                                       std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<std::optional<ApiKeyRecord>> SqliteStore::find_key_by_hash(const std::string&) {
  return std::optional<ApiKeyRecord>{};
}
StoreResult<std::vector<ApiKeyRecord>> SqliteStore::list_keys(const std::string&, const std::string&) {
  return std::vector<ApiKeyRecord>{};
}
StoreResult<void> SqliteStore::put_key(std::span<const ApiKeyRecord>, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<bool> SqliteStore::put_key_within_limit(const ApiKeyRecord&, std::size_t, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<bool> SqliteStore::rotate_key(const ApiKeyRecord&, const ApiKeyRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteStore::revoke_key(const ApiKeyRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}
StoreResult<void> SqliteStore::touch_key(const ApiKeyRecord&, Instant, const std::optional<std::string>&,
                                         std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoServiceIdentities));
}

}  // namespace ruk::store::sqlite
