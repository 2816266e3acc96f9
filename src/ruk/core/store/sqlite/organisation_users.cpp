// Users of organisations: e-mail uniqueness, the optimistic three-way update, the last active
// owner, and the organisation's user count.
#include "ruk/core/store/sqlite/organisation_store.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/sqlite/user_rows.hpp"
#include "ruk/core/store/user_update.hpp"

namespace ruk::store::sqlite {

namespace {

constexpr const char* kUsersOfOrganisation = "SELECT body FROM users WHERE organisation_id = ?1 ORDER BY id";

// Full Unicode lower-casing, no trimming, cut to the first 32 characters.
std::string search_key(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toLower(icu::Locale::getRoot());
  if (u.countChar32() > 32) u.truncate(u.moveIndex32(0, 32));
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

StoreResult<void> write_user_row(Connection& conn, const UserRecord& record) {
  const std::string body = write_body(record);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO users (organisation_id, id, email_lower, identity_issuer, identity_subject, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {std::string_view(record.organisation_id), std::string_view(record.id), std::string_view(record.email_lower),
       record.identity ? Param(std::string_view(record.identity->issuer)) : Param(nullptr),
       record.identity ? Param(std::string_view(record.identity->subject)) : Param(nullptr),
       std::string_view(body)}));
  return {};
}

StoreResult<void> change_user_count(Connection& conn, const std::string& organisation_id, std::int64_t delta) {
  auto organisation = RUK_TRY(query_organisation(conn, "SELECT body FROM organisations WHERE id = ?1", organisation_id));
  if (!organisation) return {};
  // A count kept consistent never goes below zero; if it ever would, it stays at zero.
  if (delta < 0 && organisation->user_count == 0) return {};
  organisation->user_count = static_cast<std::uint64_t>(static_cast<std::int64_t>(organisation->user_count) + delta);
  return write_organisation_row(conn, *organisation);
}

StoreResult<void> SqliteUserStore::create_user(const UserRecord& record, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto taken = RUK_TRY(query_text(conn, "SELECT id FROM users WHERE organisation_id = ?1 AND email_lower = ?2",
                                    {std::string_view(record.organisation_id), std::string_view(record.email_lower)}));
    if (taken) return fail(StoreError::conflict("user email"));
    RUK_CHECK(write_user_row(conn, record));
    if (record.status != UserStatus::kDeactivated) RUK_CHECK(change_user_count(conn, record.organisation_id, +1));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<UserRecord>> SqliteUserStore::get_user(const std::string& organisation_id,
                                                                 const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<UserRecord>(conn, "SELECT body FROM users WHERE organisation_id = ?1 AND id = ?2",
                                  {std::string_view(organisation_id), std::string_view(user_id)});
  });
}

StoreResult<std::optional<UserRecord>> SqliteUserStore::find_user_by_email(const std::string& organisation_id,
                                                                           const std::string& email_lower) {
  return db_->with_read([&](Connection& conn) {
    return query_body<UserRecord>(
        conn, "SELECT body FROM users WHERE organisation_id = ?1 AND email_lower = ?2 ORDER BY id LIMIT 1",
        {std::string_view(organisation_id), std::string_view(email_lower)});
  });
}

StoreResult<Page<UserRecord>> SqliteUserStore::list_users_after_email(const std::string& organisation_id,
                                                                      const PageRequest& page,
                                                                      const std::optional<std::string>& search) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<UserRecord>(conn,
                                    "SELECT body FROM users WHERE organisation_id = ?1 "
                                    "AND (?2 IS NULL OR email_lower > ?2) ORDER BY email_lower, id",
                                    {std::string_view(organisation_id), opt_param(page.cursor)});
  });
  if (!rows) return fail(rows.error());
  std::vector<UserRecord> passing;
  const std::optional<std::string> key = search ? std::optional(search_key(*search)) : std::nullopt;
  for (auto& user : *rows) {
    if (key && !std::binary_search(user.search_prefixes.begin(), user.search_prefixes.end(), *key)) continue;
    passing.push_back(std::move(user));
    if (passing.size() > page.limit) break;
  }
  return trim_page(std::move(passing), page.limit, [](const UserRecord& u) { return u.email_lower; });
}

StoreResult<void> SqliteUserStore::update_user(const UserRecord& before, const UserRecord& after,
                                               std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto users = RUK_TRY(query_bodies<UserRecord>(conn, kUsersOfOrganisation, {std::string_view(before.organisation_id)}));
    auto stored_it = std::find_if(users.begin(), users.end(), [&](const UserRecord& u) { return u.id == before.id; });
    if (stored_it == users.end()) return fail(StoreError::user_changed());
    const UserRecord& stored = *stored_it;

    if (user_moved_on(stored, before, after)) return fail(StoreError::user_changed());

    if (is_active_owner(before) && !is_active_owner(after)) {
      const bool another_owner = std::any_of(users.begin(), users.end(), [&](const UserRecord& u) {
        return u.id != before.id && is_active_owner(u);
      });
      if (!another_owner) return fail(StoreError::last_owner());
    }

    RUK_CHECK(write_user_row(conn, merge_user_update(stored, before, after)));

    const bool was_deactivated = before.status == UserStatus::kDeactivated;
    const bool is_deactivated = after.status == UserStatus::kDeactivated;
    if (was_deactivated && !is_deactivated) RUK_CHECK(change_user_count(conn, before.organisation_id, +1));
    if (!was_deactivated && is_deactivated) RUK_CHECK(change_user_count(conn, before.organisation_id, -1));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::uint64_t> SqliteUserStore::count_active_owners(const std::string& organisation_id) {
  auto users = db_->with_read([&](Connection& conn) {
    return query_bodies<UserRecord>(conn, kUsersOfOrganisation, {std::string_view(organisation_id)});
  });
  if (!users) return fail(users.error());
  return static_cast<std::uint64_t>(std::count_if(users->begin(), users->end(), is_active_owner));
}

StoreResult<std::vector<UserRef>> SqliteUserStore::find_users_by_identity(const UserIdentity& identity) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<UserRef>> {
    std::vector<UserRef> out;
    RUK_CHECK(conn.query(
        "SELECT organisation_id, id FROM users WHERE identity_issuer = ?1 AND identity_subject = ?2 "
        "ORDER BY organisation_id, id",
        {std::string_view(identity.issuer), std::string_view(identity.subject)},
        [&](const Row& row) -> StoreResult<bool> {
          out.push_back(UserRef{RUK_TRY(row.text(0)), RUK_TRY(row.text(1))});
          return true;
        }));
    return out;
  });
}

StoreResult<void> SqliteUserStore::delete_user(const UserRecord& record, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    // The count follows the stored row's status, not the caller's copy, which may be stale.
    std::optional<std::string> deleted_body;
    RUK_CHECK(conn.query("DELETE FROM users WHERE organisation_id = ?1 AND id = ?2 RETURNING body",
                         {std::string_view(record.organisation_id), std::string_view(record.id)},
                         [&](const Row& row) -> StoreResult<bool> {
                           deleted_body = RUK_TRY(row.text(0));
                           return true;
                         }));
    RUK_CHECK(conn.execute("DELETE FROM workspace_members WHERE organisation_id = ?1 AND user_id = ?2",
                           {std::string_view(record.organisation_id), std::string_view(record.id)}));
    if (!deleted_body) return {};
    const auto stored = RUK_TRY(read_body<UserRecord>(*deleted_body));
    if (stored.status != UserStatus::kDeactivated) RUK_CHECK(change_user_count(conn, record.organisation_id, -1));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
