// A person's web-push and device subscriptions.
#include "ruk/core/store/sqlite/channel_store.hpp"

#include <algorithm>

#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

constexpr const char* kSelectOne =
    "SELECT body FROM push_subscriptions WHERE organisation_id = ?1 AND user_id = ?2 AND subscription_id = ?3";

}  // namespace

StoreResult<void> SqlitePushSubscriptionStore::put_push_subscription(const PushSubscriptionRecord& record) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto stored = RUK_TRY(query_body<PushSubscriptionRecord>(
        conn, kSelectOne,
        {std::string_view(record.organisation_id), std::string_view(record.user_id), std::string_view(record.id)}));
    PushSubscriptionRecord written = record;
    if (stored) written.created_at = stored->created_at;
    const std::string body = write_body(written);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO push_subscriptions (organisation_id, user_id, subscription_id, body) "
        "VALUES (?1, ?2, ?3, ?4)",
        {std::string_view(written.organisation_id), std::string_view(written.user_id), std::string_view(written.id),
         std::string_view(body)}));
    return {};
  });
}

StoreResult<std::optional<PushSubscriptionRecord>> SqlitePushSubscriptionStore::put_push_subscription_within_limit(
    const PushSubscriptionRecord& record, std::size_t limit) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::optional<PushSubscriptionRecord>> {
    const std::string_view organisation_id = record.organisation_id;
    const std::string_view user_id = record.user_id;
    auto stored = RUK_TRY(query_body<PushSubscriptionRecord>(conn, kSelectOne,
                                                             {organisation_id, user_id, std::string_view(record.id)}));
    PushSubscriptionRecord written = record;
    if (stored) {
      written.created_at = stored->created_at;
      written.last_success_at = stored->last_success_at;
    } else {
      std::int64_t held = 0;
      RUK_CHECK(conn.query("SELECT COUNT(*) FROM push_subscriptions WHERE organisation_id = ?1 AND user_id = ?2",
                           {organisation_id, user_id}, [&](const Row& row) -> StoreResult<bool> {
                             held = RUK_TRY(row.i64(0));
                             return false;
                           }));
      if (held >= static_cast<std::int64_t>(limit)) return std::optional<PushSubscriptionRecord>();
    }
    const std::string body = write_body(written);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO push_subscriptions (organisation_id, user_id, subscription_id, body) "
        "VALUES (?1, ?2, ?3, ?4)",
        {organisation_id, user_id, std::string_view(written.id), std::string_view(body)}));
    return std::optional<PushSubscriptionRecord>(std::move(written));
  });
}

StoreResult<std::vector<PushSubscriptionRecord>> SqlitePushSubscriptionStore::list_push_subscriptions(
    const std::string& organisation_id, const std::string& user_id) {
  auto records = db_->with_read([&](Connection& conn) {
    return query_bodies<PushSubscriptionRecord>(
        conn, "SELECT body FROM push_subscriptions WHERE organisation_id = ?1 AND user_id = ?2",
        {std::string_view(organisation_id), std::string_view(user_id)});
  });
  if (!records) return fail(records.error());
  std::stable_sort(records->begin(), records->end(), [](const auto& a, const auto& b) {
    return a.created_at != b.created_at ? a.created_at < b.created_at : a.id < b.id;
  });
  return records;
}

StoreResult<void> SqlitePushSubscriptionStore::update_push_subscription(const std::string& organisation_id,
                                                                        const std::string& user_id,
                                                                        const std::string& subscription_id,
                                                                        const std::optional<Instant>& last_success_at,
                                                                        std::uint32_t failures) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto stored = RUK_TRY(query_body<PushSubscriptionRecord>(
        conn, kSelectOne,
        {std::string_view(organisation_id), std::string_view(user_id), std::string_view(subscription_id)}));
    if (!stored) return {};
    stored->failures = failures;
    if (last_success_at) stored->last_success_at = last_success_at;
    const std::string body = write_body(*stored);
    RUK_CHECK(conn.execute(
        "UPDATE push_subscriptions SET body = ?4 WHERE organisation_id = ?1 AND user_id = ?2 AND subscription_id = ?3",
        {std::string_view(organisation_id), std::string_view(user_id), std::string_view(subscription_id),
         std::string_view(body)}));
    return {};
  });
}

StoreResult<bool> SqlitePushSubscriptionStore::delete_push_subscription(const std::string& organisation_id,
                                                                        const std::string& user_id,
                                                                        const std::string& subscription_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    const auto deleted = RUK_TRY(conn.execute(
        "DELETE FROM push_subscriptions WHERE organisation_id = ?1 AND user_id = ?2 AND subscription_id = ?3",
        {std::string_view(organisation_id), std::string_view(user_id), std::string_view(subscription_id)}));
    return deleted > 0;
  });
}

StoreResult<void> SqlitePushSubscriptionStore::delete_user_push_subscriptions(const std::string& organisation_id,
                                                                              const std::string& user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM push_subscriptions WHERE organisation_id = ?1 AND user_id = ?2",
                           {std::string_view(organisation_id), std::string_view(user_id)}));
    return {};
  });
}

}  // namespace ruk::store::sqlite
