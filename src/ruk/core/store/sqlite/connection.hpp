// A thin RAII layer over one SQLite connection: a cache of prepared statements keyed by SQL text,
// positional binds, row reading, and the mapping of SQLite failures to StoreError (a database
// still busy after its time-out is transient). Not thread-safe: the store serialises all use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ruk/core/store/store_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace ruk::store::sqlite {

// A positional parameter (?1, ?2, ...): NULL, a 64-bit integer or text.
using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

[[nodiscard]] inline Param opt_param(const std::optional<std::string>& v) {
  return v ? Param(std::string_view(*v)) : Param(nullptr);
}

// One result row while its statement is being stepped; valid only inside the row callback.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  [[nodiscard]] bool is_null(int column) const;
  // A column that is not of the asked type fails (no silent conversion).
  [[nodiscard]] StoreResult<std::string> text(int column) const;
  [[nodiscard]] StoreResult<std::int64_t> i64(int column) const;
  [[nodiscard]] StoreResult<std::optional<std::string>> opt_text(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

enum class Caching { kCached, kOnce };

class Connection {
 public:
  // Opens (creating when missing) with URI names, no per-connection mutex, extended result codes
  // and the busy time-out.
  [[nodiscard]] static StoreResult<std::unique_ptr<Connection>> open(const std::string& path,
                                                                     int busy_timeout_ms = 5000);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs SQL text (one or more statements) without parameters or rows: BEGIN, COMMIT, scripts.
  [[nodiscard]] StoreResult<void> exec_script(const std::string& sql);
  // One statement that returns no row; answers the number of rows it changed.
  [[nodiscard]] StoreResult<std::int64_t> execute(std::string_view sql, std::initializer_list<Param> params,
                                                  Caching caching = Caching::kCached);
  // Steps every row through `on_row`; returning false from it stops early.
  [[nodiscard]] StoreResult<void> query(std::string_view sql, std::initializer_list<Param> params,
                                        const std::function<StoreResult<bool>(const Row&)>& on_row,
                                        Caching caching = Caching::kCached);

  [[nodiscard]] bool in_transaction() const;
  void rollback_quietly();

  [[nodiscard]] sqlite3* handle() const { return db_; }
  // The error of the last failing call on this connection.
  [[nodiscard]] StoreError last_error(int code) const;

 private:
  explicit Connection(sqlite3* db);

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using StatementCache = std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>>;
  class Lease;

  [[nodiscard]] StoreResult<Lease> acquire(std::string_view sql, Caching caching);
  void release(Lease& lease) noexcept;
  [[nodiscard]] StoreResult<void> bind(sqlite3_stmt* stmt, std::initializer_list<Param> params);

  // Every statement text of the store is a fixed text at its call site, so the cache keeps all of
  // them prepared (a few hundred); the bound only guards against texts built without end.
  static constexpr std::size_t kCacheCapacity = 512;
  sqlite3* db_;
  StatementCache cache_;  // a statement in use is taken out of the cache until it is released
};

}  // namespace ruk::store::sqlite
