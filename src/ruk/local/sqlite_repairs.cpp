#include "ruk/local/sqlite_repairs.hpp"

#include <boost/json.hpp>

#include <vector>

#include "ruk/base/json.hpp"
#include "ruk/core/store/name_key.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::local {

namespace {

using store::StoreResult;
using store::sqlite::Caching;
using store::sqlite::Connection;
using store::sqlite::Row;

struct ClaimKey {
  std::string organisation_id;
  std::string workspace_id;
  std::string parent_id;
  std::string name_key;
};

// Whether the claimed entry's body still places it under the claim's folder with the claim's name.
bool claim_holds(const std::optional<std::string>& body, const std::string& parent_id, const std::string& name_key) {
  if (!body) return false;
  auto parsed = json::parse(*body);
  if (!parsed || !parsed->is_object()) return false;
  const auto* name = parsed->as_object().if_contains("name");
  const auto* parent = parsed->as_object().if_contains("parent_id");
  if (!name || !name->is_string() || !parent || !parent->is_string()) return false;
  return parent->as_string() == parent_id && store::make_name_key(name->as_string()) == name_key;
}

}  // namespace

StoreResult<ReleasedClaims> release_stale_claims(store::sqlite::SqliteStore& store) {
  return store.database().with_write([](Connection& conn) -> StoreResult<ReleasedClaims> {
    std::vector<ClaimKey> stale;
    RUK_CHECK(conn.query(
        "SELECT c.organisation_id, c.workspace_id, c.parent_id, c.name_key, "
        "CASE c.kind WHEN 0 THEN d.body ELSE f.body END "
        "FROM name_claims c "
        "LEFT JOIN folders d ON c.kind = 0 AND d.organisation_id = c.organisation_id "
        "AND d.workspace_id = c.workspace_id AND d.id = c.entry_id "
        "LEFT JOIN files f ON c.kind = 1 AND f.organisation_id = c.organisation_id "
        "AND f.workspace_id = c.workspace_id AND f.id = c.entry_id",
        {},
        [&](const Row& row) -> StoreResult<bool> {
          ClaimKey key{RUK_TRY(row.text(0)), RUK_TRY(row.text(1)), RUK_TRY(row.text(2)), RUK_TRY(row.text(3))};
          if (!claim_holds(RUK_TRY(row.opt_text(4)), key.parent_id, key.name_key)) stale.push_back(std::move(key));
          return true;
        },
        Caching::kOnce));
    ReleasedClaims released;
    for (const auto& key : stale) {
      released.names += static_cast<std::uint64_t>(RUK_TRY(conn.execute(
          "DELETE FROM name_claims WHERE organisation_id = ?1 AND workspace_id = ?2 AND parent_id = ?3 "
          "AND name_key = ?4",
          {key.organisation_id, key.workspace_id, key.parent_id, key.name_key}, Caching::kOnce)));
    }
    released.versions = static_cast<std::uint64_t>(RUK_TRY(conn.execute(
        "DELETE FROM version_claims WHERE NOT EXISTS (SELECT 1 FROM file_versions v "
        "WHERE v.organisation_id = version_claims.organisation_id AND v.file_id = version_claims.file_id "
        "AND v.version = version_claims.version)",
        {}, Caching::kOnce)));
    return released;
  });
}

StoreResult<std::unordered_set<std::string>> list_object_keys(store::sqlite::SqliteStore& store) {
  return store.database().with_read([](Connection& conn) -> StoreResult<std::unordered_set<std::string>> {
    std::unordered_set<std::string> keys;
    RUK_CHECK(conn.query("SELECT object_key FROM file_versions", {},
                         [&](const Row& row) -> StoreResult<bool> {
                           keys.insert(RUK_TRY(row.text(0)));
                           return true;
                         },
                         Caching::kOnce));
    return keys;
  });
}

}  // namespace ruk::local
