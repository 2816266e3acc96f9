// Leases, the outbox of events and the record of processed events.
#include "ruk/core/store/sqlite/outbox_store.hpp"

#include "ruk/base/log.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

// The `published` value of an outbox row whose body cannot be read: out of the unpublished
// index, never listed, kept for inspection.
constexpr std::int64_t kSetAside = -1;

}  // namespace

StoreResult<bool> SqliteLeaseStore::acquire_lease(const std::string& name, const std::string& holder, Ttl ttl) {
  // Read before the lock so a call that waited for it compares and stamps with its own time.
  const Instant t = db_->now();
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    std::optional<std::pair<std::string, std::int64_t>> row;
    RUK_CHECK(conn.query("SELECT holder, expires_ns FROM leases WHERE name = ?1", {std::string_view(name)},
                         [&](const Row& r) -> StoreResult<bool> {
                           row.emplace(RUK_TRY(r.text(0)), RUK_TRY(r.i64(1)));
                           return false;
                         }));
    const bool grant = !row || row->first == holder || row->second <= t.unix_nanos();
    if (!grant) return false;
    // A time to live too long to represent saturates: the lease is held until the end of time
    // rather than expiring at once.
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO leases (name, holder, expires_ns) VALUES (?1, ?2, ?3)",
                           {std::string_view(name), std::string_view(holder), expiry_after(t, ttl).unix_nanos()}));
    return true;
  });
}

StoreResult<void> SqliteLeaseStore::release_lease(const std::string& name, const std::string& holder) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM leases WHERE name = ?1 AND holder = ?2",
                           {std::string_view(name), std::string_view(holder)}));
    return {};
  });
}

StoreResult<void> SqliteOutboxStore::append_outbox(std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) { return sqlite_append_outbox(conn, events); });
}

StoreResult<void> SqliteOutboxStore::mark_outbox_published(const std::string& event_id, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("UPDATE outbox SET published = 1, expires_ns = ?2 WHERE id = ?1",
                           {std::string_view(event_id), expiry_after(db_->now(), retention).unix_nanos()}));
    return {};
  });
}

StoreResult<OutboxPage> SqliteOutboxStore::list_unpublished_outbox(std::int32_t shard,
                                                                   const std::optional<std::string>& after,
                                                                   Instant created_before, std::uint64_t limit) {
  std::vector<std::pair<std::string, std::string>> rows;
  auto read = db_->with_read([&](Connection& conn) {
    return conn.query(
        "SELECT id, body FROM outbox WHERE published = 0 AND shard = ?1 AND created_at_ns < ?2 "
        "AND (?3 IS NULL OR id > ?3) ORDER BY id LIMIT ?4",
        {std::int64_t{shard}, created_before.unix_nanos(), opt_param(after), clamp_limit(limit)},
        [&](const Row& row) -> StoreResult<bool> {
          rows.emplace_back(RUK_TRY(row.text(0)), RUK_TRY(row.text(1)));
          return true;
        });
  });
  if (!read) return fail(read.error());
  // Bodies are decoded after the lock is released so other operations are not held up.
  OutboxPage page;
  if (limit > 0 && rows.size() == limit) page.next_after = rows.back().first;
  page.events.reserve(rows.size());
  std::vector<std::string> unreadable;
  for (const auto& [id, body] : rows) {
    auto event = read_body<OutboxEvent>(body);
    if (!event) {
      // One damaged row must not stop its shard for good: it is set aside (kept, never listed
      // again) and the relay goes on with the others.
      spdlog::error("outbox event {} set aside: its body cannot be read: {}", id, event.error().text());
      unreadable.push_back(id);
      continue;
    }
    page.events.push_back(std::move(*event));
  }
  if (!unreadable.empty()) {
    auto set_aside = db_->with_write([&](Connection& conn) -> StoreResult<void> {
      for (const auto& id : unreadable)
        RUK_CHECK(conn.execute("UPDATE outbox SET published = ?2 WHERE id = ?1 AND published = 0",
                               {std::string_view(id), kSetAside}));
      return {};
    });
    if (!set_aside) return fail(set_aside.error());
  }
  return page;
}

StoreResult<bool> SqliteProcessedEventStore::is_event_processed(const std::string& consumer,
                                                                const std::string& event_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<bool> {
    bool found = false;
    RUK_CHECK(conn.query(
        "SELECT 1 FROM processed_events WHERE consumer = ?1 AND event_id = ?2 AND expires_ns > ?3",
        {std::string_view(consumer), std::string_view(event_id), db_->now().unix_nanos()},
        [&](const Row&) -> StoreResult<bool> {
          found = true;
          return false;
        }));
    return found;
  });
}

StoreResult<void> SqliteProcessedEventStore::mark_event_processed(const std::string& consumer,
                                                                  const std::string& event_id, Ttl retention) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO processed_events (consumer, event_id, expires_ns) VALUES (?1, ?2, ?3)",
        {std::string_view(consumer), std::string_view(event_id), expiry_after(db_->now(), retention).unix_nanos()}));
    return {};
  });
}

}  // namespace ruk::store::sqlite
