// The assembly of the SQLite store: the shared database, one object per area, and the expiry sweep.
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"

#include "ruk/core/store/sqlite/ask_store.hpp"
#include "ruk/core/store/sqlite/channel_store.hpp"
#include "ruk/core/store/sqlite/chat_mirror_store.hpp"
#include "ruk/core/store/sqlite/conversation_store.hpp"
#include "ruk/core/store/sqlite/conversation_ux_store.hpp"
#include "ruk/core/store/sqlite/file_store.hpp"
#include "ruk/core/store/sqlite/flow_store.hpp"
#include "ruk/core/store/sqlite/job_store.hpp"
#include "ruk/core/store/sqlite/ledger_store.hpp"
#include "ruk/core/store/sqlite/organisation_store.hpp"
#include "ruk/core/store/sqlite/outbox_store.hpp"
#include "ruk/core/store/sqlite/people_store.hpp"
#include "ruk/core/store/sqlite/service_identity_store.hpp"
#include "ruk/core/store/sqlite/sign_in_store.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/sqlite/trigger_store.hpp"
#include "ruk/core/store/sqlite/workspace_store.hpp"

namespace ruk::store::sqlite {

namespace {

template <class Area>
std::shared_ptr<Area> area(const std::shared_ptr<SqliteDatabase>& database) {
  return std::make_shared<Area>(database);
}

}  // namespace

SqliteStore::SqliteStore(std::unique_ptr<Connection> conn, std::shared_ptr<const Clock> clock)
    : database_(std::make_shared<SqliteDatabase>(std::move(conn), std::move(clock))) {
  Stores& s = stores_;
  s.organisation_store = area<SqliteOrganisationStore>(database_);
  s.user_store = area<SqliteUserStore>(database_);
  s.session_store = area<SqliteSessionStore>(database_);
  s.conversation_store = area<SqliteConversationStore>(database_);
  s.conversation_ux_store = area<SqliteConversationUxStore>(database_);
  s.login_attempt_store = area<SqliteLoginAttemptStore>(database_);
  s.store_probe = area<SqliteStoreProbe>(database_);
  s.outbox_store = area<SqliteOutboxStore>(database_);
  s.processed_event_store = area<SqliteProcessedEventStore>(database_);
  s.job_store = area<SqliteJobStore>(database_);
  s.lease_store = area<SqliteLeaseStore>(database_);
  s.login_flow_store = area<SqliteLoginFlowStore>(database_);
  s.pending_email_store = area<SqlitePendingEmailStore>(database_);
  s.cursor_store = area<SqliteCursorStore>(database_);
  s.workspace_store = area<SqliteWorkspaceStore>(database_);
  s.file_store = area<SqliteFileStore>(database_);
  s.storage_usage_store = area<SqliteStorageUsageStore>(database_);
  s.audit_store = area<SqliteAuditStore>(database_);
  s.data_export_store = area<SqliteDataExportStore>(database_);
  s.service_identity_store = std::make_shared<SqliteServiceIdentityStore>();
  s.trigger_store = std::make_shared<SqliteTriggerStore>();
  s.flow_store = std::make_shared<SqliteFlowStore>();
  s.people_store = area<SqlitePeopleStore>(database_);
  s.channel_store = area<SqliteChannelStore>(database_);
  s.ask_store = area<SqliteAskStore>(database_);
  s.chat_mirror_store = area<SqliteChatMirrorStore>(database_);
  s.push_subscription_store = area<SqlitePushSubscriptionStore>(database_);
}

StoreResult<std::uint64_t> SqliteStore::sweep_expired_rows() {
  static constexpr const char* kTables[] = {"sessions", "login_attempts", "login_flows", "outbox",
                                            "processed_events", "jobs", "unpublished_jobs", "job_keys",
                                            "leases", "audit", "notifications"};
  const std::int64_t now_ns = database_->now().unix_nanos();
  return database_->with_write([&](Connection& conn) -> StoreResult<std::uint64_t> {
    std::uint64_t total = 0;
    for (const char* table : kTables) {
      const std::string sql = std::string("DELETE FROM ") + table + " WHERE expires_ns <= ?1";
      total += static_cast<std::uint64_t>(RUK_TRY(conn.execute(sql, {now_ns}, Caching::kOnce)));
    }
    return total;
  });
}

void assign_sqlite_stores(Stores& s, const std::shared_ptr<SqliteStore>& store) {
  const Stores& mine = store->stores();
  s.organisation_store = mine.organisation_store;
  s.user_store = mine.user_store;
  s.session_store = mine.session_store;
  s.conversation_store = mine.conversation_store;
  s.conversation_ux_store = mine.conversation_ux_store;
  s.login_attempt_store = mine.login_attempt_store;
  s.store_probe = mine.store_probe;
  s.outbox_store = mine.outbox_store;
  s.processed_event_store = mine.processed_event_store;
  s.job_store = mine.job_store;
  s.lease_store = mine.lease_store;
  s.login_flow_store = mine.login_flow_store;
  s.pending_email_store = mine.pending_email_store;
  s.cursor_store = mine.cursor_store;
  s.workspace_store = mine.workspace_store;
  s.file_store = mine.file_store;
  s.storage_usage_store = mine.storage_usage_store;
  s.audit_store = mine.audit_store;
  s.data_export_store = mine.data_export_store;
  s.service_identity_store = mine.service_identity_store;
  s.trigger_store = mine.trigger_store;
  s.flow_store = mine.flow_store;
  s.people_store = mine.people_store;
  s.channel_store = mine.channel_store;
  s.ask_store = mine.ask_store;
  s.chat_mirror_store = mine.chat_mirror_store;
  s.push_subscription_store = mine.push_subscription_store;
}

}  // namespace ruk::store::sqlite
