#include "ruk/core/store/sqlite/connection.hpp"

#include <sqlite3.h>

#include <utility>

#include <fmt/format.h>

namespace ruk::store::sqlite {

namespace {

StoreError error_of(sqlite3* db, int code) {
  const int primary = code & 0xff;
  std::string message = fmt::format("sqlite error {} (extended {}): {}", primary, code,
                                    db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  // Still busy or locked after the busy time-out: worth a retry shortly.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return StoreError::transient(std::move(message));
  return StoreError::backend(std::move(message));
}

}  // namespace

bool Row::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

StoreResult<std::string> Row::text(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT)
    return fail(StoreError::backend(fmt::format("column {} is not text (type {})", column, type)));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return std::string(data, static_cast<std::size_t>(size));
}

StoreResult<std::optional<std::string>> Row::opt_text(int column) const {
  if (is_null(column)) return std::optional<std::string>{};
  auto t = text(column);
  if (!t) return fail(t.error());
  return std::optional<std::string>(std::move(*t));
}

StoreResult<std::int64_t> Row::i64(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_INTEGER)
    return fail(StoreError::backend(fmt::format("column {} is not an integer (type {})", column, type)));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

// A prepared statement on loan to one call: taken from the cache (or prepared for it) and handed
// back, reset and unbound, when the call ends, however it ends.
class Connection::Lease {
 public:
  Lease(Connection& conn, sqlite3_stmt* stmt, std::string_view sql, Caching caching, StatementCache::node_type node)
      : conn_(&conn), stmt_(stmt), sql_(sql), caching_(caching), node_(std::move(node)) {}
  Lease(Lease&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)),
        stmt_(std::exchange(other.stmt_, nullptr)),
        sql_(other.sql_),
        caching_(other.caching_),
        node_(std::move(other.node_)) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (conn_) conn_->release(*this);
  }

  [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }

 private:
  friend class Connection;
  Connection* conn_;
  sqlite3_stmt* stmt_;
  std::string_view sql_;
  Caching caching_;
  StatementCache::node_type node_;  // the cache entry while the statement is on loan; empty when prepared anew
};

Connection::Connection(sqlite3* db) : db_(db) { cache_.reserve(kCacheCapacity); }

StoreResult<std::unique_ptr<Connection>> Connection::open(const std::string& path, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
#if SQLITE_VERSION_NUMBER >= 3037000
  flags |= SQLITE_OPEN_EXRESCODE;
#endif
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    StoreError err = error_of(db, rc);
    sqlite3_close_v2(db);
    return fail(std::move(err));
  }
  std::unique_ptr<Connection> conn(new Connection(db));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busy_timeout_ms);
  return conn;
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  sqlite3_close_v2(db_);
}

StoreError Connection::last_error(int code) const { return error_of(db_, code); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Connection::rollback_quietly() {
  if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

StoreResult<void> Connection::exec_script(const std::string& sql) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(error_of(db_, rc));
  return {};
}

StoreResult<Connection::Lease> Connection::acquire(std::string_view sql, Caching caching) {
  if (caching == Caching::kCached) {
    if (auto found = cache_.find(sql); found != cache_.end()) {
      auto node = cache_.extract(found);
      sqlite3_stmt* stmt = node.mapped();
      return Lease(*this, stmt, sql, caching, std::move(node));
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(error_of(db_, rc));
  }
  if (!stmt) return fail(StoreError::backend("empty SQL statement"));
  return Lease(*this, stmt, sql, caching, {});
}

void Connection::release(Lease& lease) noexcept {
  sqlite3_stmt* stmt = std::exchange(lease.stmt_, nullptr);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (lease.caching_ == Caching::kOnce) {
    sqlite3_finalize(stmt);
    return;
  }
  if (lease.node_.empty()) {
    if (cache_.size() >= kCacheCapacity) {
      for (auto& [sql, cached] : cache_) sqlite3_finalize(cached);
      cache_.clear();
    }
    // A nested call with the same text may have cached its own copy meanwhile: keep that one.
    if (!cache_.try_emplace(std::string(lease.sql_), stmt).second) sqlite3_finalize(stmt);
    return;
  }
  auto returned = cache_.insert(std::move(lease.node_));
  if (!returned.inserted) sqlite3_finalize(returned.node.mapped());
}

StoreResult<void> Connection::bind(sqlite3_stmt* stmt, std::initializer_list<Param> params) {
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != static_cast<int>(params.size()))
    return fail(StoreError::backend(
        fmt::format("wrong number of parameters: the statement takes {}, {} given", expected, params.size())));
  int index = 1;
  for (const Param& p : params) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(p)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* n = std::get_if<std::int64_t>(&p)) {
      rc = sqlite3_bind_int64(stmt, index, *n);
    } else {
      const auto& s = std::get<std::string_view>(p);
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return fail(error_of(db_, rc));
    ++index;
  }
  return {};
}

StoreResult<std::int64_t> Connection::execute(std::string_view sql, std::initializer_list<Param> params,
                                              Caching caching) {
  auto lease = acquire(sql, caching);
  if (!lease) return fail(lease.error());
  sqlite3_stmt* stmt = lease->get();
  RUK_CHECK(bind(stmt, params));
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return static_cast<std::int64_t>(sqlite3_changes64(db_));
  if (rc == SQLITE_ROW) return fail(StoreError::backend("the statement returned rows where none were expected"));
  return fail(error_of(db_, rc));
}

StoreResult<void> Connection::query(std::string_view sql, std::initializer_list<Param> params,
                                    const std::function<StoreResult<bool>(const Row&)>& on_row, Caching caching) {
  auto lease = acquire(sql, caching);
  if (!lease) return fail(lease.error());
  sqlite3_stmt* stmt = lease->get();
  RUK_CHECK(bind(stmt, params));
  const Row row(stmt);
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return fail(error_of(db_, rc));
    if (!RUK_TRY(on_row(row))) return {};
  }
}

}  // namespace ruk::store::sqlite
