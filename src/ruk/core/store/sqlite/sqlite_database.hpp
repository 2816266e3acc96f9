// The one connection of the SQLite store under its one lock, shared by every area of the store.
// A read runs its statements under the lock; a write runs in one "BEGIN IMMEDIATE" ... "COMMIT"
// transaction under it, rolled back whole on any failure. Safe to call from any thread; work runs
// one call after another and never waits on anything else while holding the lock.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/sqlite/connection.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase {
 public:
  // Takes a connection opened and migrated by open_local_database(). The clock gives "now" for expiry.
  SqliteDatabase(std::unique_ptr<Connection> conn, std::shared_ptr<const Clock> clock)
      : conn_(std::move(conn)), clock_(std::move(clock)) {}

  // Runs `work` on the connection under the lock, without a transaction.
  template <class F>
  auto with_read(F&& work) -> decltype(work(std::declval<Connection&>())) {
    std::lock_guard lock(mutex_);
    return work(*conn_);
  }

  // Runs `work` under the lock inside "BEGIN IMMEDIATE" ... "COMMIT". An error from `work` or from
  // COMMIT, or an exception, rolls everything back; the connection stays usable.
  template <class F>
  auto with_write(F&& work) -> decltype(work(std::declval<Connection&>())) {
    std::lock_guard lock(mutex_);
    Connection& conn = *conn_;
    RUK_CHECK(conn.exec_script("BEGIN IMMEDIATE"));
    RollbackUnlessCommitted guard(conn);
    auto result = work(conn);
    if (!result) return result;
    RUK_CHECK(conn.exec_script("COMMIT"));
    guard.committed = true;
    return result;
  }

  [[nodiscard]] Instant now() const { return clock_->now(); }
  [[nodiscard]] const Clock& clock() const { return *clock_; }

 private:
  struct RollbackUnlessCommitted {
    explicit RollbackUnlessCommitted(Connection& c) : conn(c) {}
    ~RollbackUnlessCommitted() {
      if (!committed) conn.rollback_quietly();
    }
    RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
    RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;
    Connection& conn;
    bool committed = false;
  };

  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;  // used only under mutex_
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ruk::store::sqlite
