#include "ruk/core/store/sqlite/migrations.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace ruk::store::sqlite {

StoreResult<int> schema_version(Connection& conn) {
  std::int64_t version = 0;
  RUK_CHECK(conn.query("PRAGMA user_version", {}, [&](const Row& row) -> StoreResult<bool> {
    version = RUK_TRY(row.i64(0));
    return false;
  }, Caching::kOnce));
  return static_cast<int>(version);
}

namespace {

StoreError newer_than_known(int version, int known) {
  return StoreError::backend(fmt::format(
      "the database is at schema version {}, newer than this build knows ({}); update Ruk to open it", version, known));
}

// Applies `script` inside "BEGIN EXCLUSIVE" ... "COMMIT" and answers the version after it. Another
// opener of the same file may have applied scripts since the version was last read, so it is read
// again under the exclusive lock and a script already there is skipped.
StoreResult<int> apply_script(Connection& conn, const Migration& script, int known) {
  RUK_CHECK(conn.exec_script("BEGIN EXCLUSIVE"));
  auto applied = [&]() -> StoreResult<int> {
    const int version = RUK_TRY(schema_version(conn));
    if (version > known) return fail(newer_than_known(version, known));
    if (version < script.number) {
      RUK_CHECK(conn.exec_script(std::string(script.sql)));
      RUK_CHECK(conn.exec_script(fmt::format("PRAGMA user_version = {}", script.number)));
    }
    RUK_CHECK(conn.exec_script("COMMIT"));
    return std::max(version, script.number);
  }();
  if (!applied) conn.rollback_quietly();
  return applied;
}

}  // namespace

StoreResult<void> migrate(Connection& conn, std::span<const Migration> scripts) {
  int version = RUK_TRY(schema_version(conn));
  const int known = scripts.empty() ? 0 : scripts.back().number;
  if (version < 0)
    return fail(StoreError::backend(fmt::format("the database has a negative schema version ({})", version)));
  if (version > known) return fail(newer_than_known(version, known));
  for (const Migration& script : scripts) {
    if (script.number <= version) continue;
    auto applied = apply_script(conn, script, known);
    if (!applied) {
      // A database still busy past its time-out stays a failure worth retrying.
      std::string text = fmt::format("migration {} failed: {}", script.name, applied.error().text());
      return fail(applied.error().is_transient() ? StoreError::transient(std::move(text))
                                                 : StoreError::backend(std::move(text)));
    }
    version = *applied;
  }
  return {};
}

}  // namespace ruk::store::sqlite
