// Organisations and their slug claims.
#include "ruk/core/store/sqlite/organisation_store.hpp"

#include "ruk/core/store/organisation_update.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/sqlite/user_rows.hpp"

namespace ruk::store::sqlite {

namespace {

constexpr const char* kSelectById = "SELECT body FROM organisations WHERE id = ?1";

StoreResult<void> claim_organisation_slug(Connection& conn, const std::string& slug, const std::string& id) {
  const auto inserted = RUK_TRY(conn.execute(
      "INSERT OR IGNORE INTO organisation_slugs (slug, organisation_id) VALUES (?1, ?2)",
      {std::string_view(slug), std::string_view(id)}));
  if (inserted == 0) return fail(StoreError::conflict("organisation slug"));
  return {};
}

StoreResult<OrganisationRecord> read_existing(Connection& conn, const std::string& id) {
  auto stored = RUK_TRY(query_organisation(conn, kSelectById, id));
  if (!stored) return fail(StoreError::backend("organisation missing"));
  return std::move(*stored);
}

}  // namespace

StoreResult<void> SqliteOrganisationStore::create_organisation(const OrganisationRecord& record,
                                                               std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(claim_organisation_slug(conn, record.slug, record.id));
    RUK_CHECK(write_organisation_row(conn, record));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteOrganisationStore::create_organisation_with_owner(const OrganisationRecord& record,
                                                                          const UserRecord& owner,
                                                                          std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(claim_organisation_slug(conn, record.slug, record.id));
    RUK_CHECK(write_organisation_row(conn, record));
    RUK_CHECK(write_user_row(conn, owner));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<OrganisationRecord>> SqliteOrganisationStore::get_organisation(const std::string& id) {
  return db_->with_read([&](Connection& conn) { return query_organisation(conn, kSelectById, id); });
}

StoreResult<std::optional<OrganisationRecord>> SqliteOrganisationStore::get_organisation_by_slug(
    const std::string& slug) {
  return db_->with_read([&](Connection& conn) {
    return query_organisation(conn,
                              "SELECT o.body FROM organisation_slugs s JOIN organisations o ON o.id = s.organisation_id "
                              "WHERE s.slug = ?1",
                              slug);
  });
}

StoreResult<std::optional<OrganisationRecord>> SqliteOrganisationStore::find_organisation_by_issuer(
    const std::string& issuer_org_id) {
  return db_->with_read([&](Connection& conn) {
    return query_organisation(conn, "SELECT body FROM organisations WHERE issuer_org_id = ?1 ORDER BY id LIMIT 1",
                              issuer_org_id);
  });
}

StoreResult<Page<OrganisationRecord>> SqliteOrganisationStore::list_organisations(const PageRequest& page) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<OrganisationRecord>(
        conn,
        "SELECT o.body FROM organisation_slugs s JOIN organisations o ON o.id = s.organisation_id "
        "WHERE ?1 IS NULL OR s.slug > ?1 ORDER BY s.slug LIMIT ?2",
        {opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const OrganisationRecord& o) { return o.slug; });
}

StoreResult<void> SqliteOrganisationStore::update_organisation(const OrganisationRecord& record,
                                                               std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto stored = RUK_TRY(read_existing(conn, record.id));
    RUK_CHECK(write_organisation_row(conn, apply_organisation_update(std::move(stored), record)));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<OrganisationRecord> SqliteOrganisationStore::change_organisation_profile(
    const std::string& organisation_id, const OrganisationProfileChange& change, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<OrganisationRecord> {
    auto written = apply_organisation_change(RUK_TRY(read_existing(conn, organisation_id)), change);
    RUK_CHECK(write_organisation_row(conn, written));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return written;
  });
}

StoreResult<bool> SqliteOrganisationStore::swap_login_config(const std::string& organisation_id,
                                                             const LoginConfigRecord& expected,
                                                             const LoginConfigRecord& replacement, Instant at,
                                                             std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(read_existing(conn, organisation_id));
    if (!(stored.login_config == expected)) return false;
    stored.login_config = replacement;
    stored.updated_at = at;
    RUK_CHECK(write_organisation_row(conn, stored));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<void> SqliteOrganisationStore::set_organisation_logo(const std::string& organisation_id,
                                                                 const std::optional<ImageName>& logo, Instant at,
                                                                 std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto stored = RUK_TRY(read_existing(conn, organisation_id));
    stored.logo = logo;
    stored.updated_at = at;
    RUK_CHECK(write_organisation_row(conn, stored));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteOrganisationStore::set_app_approval(const std::string& organisation_id,
                                                            AppApproval app_approval, Instant at,
                                                            std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto stored = RUK_TRY(read_existing(conn, organisation_id));
    stored.app_approval = app_approval;
    stored.updated_at = at;
    RUK_CHECK(write_organisation_row(conn, stored));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
