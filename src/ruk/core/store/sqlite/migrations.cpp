#include "ruk/core/store/sqlite/migrations.hpp"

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

StoreResult<void> migrate(Connection& conn, std::span<const Migration> scripts) {
  const int version = RUK_TRY(schema_version(conn));
  const int known = scripts.empty() ? 0 : scripts.back().number;
  if (version < 0)
    return fail(StoreError::backend(fmt::format("the database has a negative schema version ({})", version)));
  if (version > known)
    return fail(StoreError::backend(fmt::format(
        "the database is at schema version {}, newer than this build knows ({}); update Ruk to open it", version,
        known)));
  for (const Migration& script : scripts) {
    if (script.number <= version) continue;
    RUK_CHECK(conn.exec_script("BEGIN EXCLUSIVE"));
    auto applied = conn.exec_script(std::string(script.sql));
    if (applied) applied = conn.exec_script(fmt::format("PRAGMA user_version = {}", script.number));
    if (applied) applied = conn.exec_script("COMMIT");
    if (!applied) {
      conn.rollback_quietly();
      return fail(StoreError::backend(fmt::format("migration {} failed: {}", script.name, applied.error().text())));
    }
  }
  return {};
}

}  // namespace ruk::store::sqlite
