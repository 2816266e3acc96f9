// Chat placeholders' side tables: the messages indexed under a placeholder, the erasure under
// way, per-conversation leases that serialise changes to a conversation's placeholder messages,
// and links between people and placeholders. None is tied to the placeholder row itself.
#include "ruk/core/store/sqlite/chat_mirror_store.hpp"

#include <limits>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<std::optional<PlaceholderErasure>> read_erasure(Connection& conn, const std::string& organisation_id,
                                                            const std::string& placeholder_id) {
  std::optional<PlaceholderErasure> out;
  RUK_CHECK(conn.query(
      "SELECT pseudonym, erased FROM chat_placeholder_erasures WHERE organisation_id = ?1 AND placeholder_id = ?2",
      {sv(organisation_id), sv(placeholder_id)}, [&](const Row& row) -> StoreResult<bool> {
        PlaceholderErasure e;
        e.pseudonym = RUK_TRY(row.text(0));
        const std::int64_t erased = RUK_TRY(row.i64(1));
        if (erased < 0 || erased > std::numeric_limits<std::uint32_t>::max())
          return fail(StoreError::backend("erasure count out of range: " + std::to_string(erased)));
        e.erased = static_cast<std::uint32_t>(erased);
        out = std::move(e);
        return false;
      }));
  return out;
}

StoreResult<void> delete_message_row(Connection& conn, const std::string& organisation_id,
                                     const std::string& placeholder_id, const MessageRef& message) {
  RUK_CHECK(conn.execute(
      "DELETE FROM chat_placeholder_messages WHERE organisation_id = ?1 AND placeholder_id = ?2 "
      "AND conversation_id = ?3 AND message_id = ?4",
      {sv(organisation_id), sv(placeholder_id), sv(message.conversation_id), sv(message.message_id)}));
  return {};
}

}  // namespace

StoreResult<std::optional<PlaceholderRecord>> SqliteChatMirrorStore::get_placeholder(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<PlaceholderRecord>(
        conn, "SELECT body FROM chat_placeholders WHERE organisation_id = ?1 AND placeholder_id = ?2",
        {sv(organisation_id), sv(placeholder_id)});
  });
}

StoreResult<void> SqliteChatMirrorStore::put_placeholder_message(const std::string& organisation_id,
                                                                 const std::string& placeholder_id,
                                                                 const MessageRef& message) {
  const std::int64_t now_ns = timestamp_nanos_saturating(db_->now());
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_placeholder_messages (organisation_id, placeholder_id, conversation_id, "
        "message_id, indexed_at_ns) VALUES (?1, ?2, ?3, ?4, ?5)",
        {sv(organisation_id), sv(placeholder_id), sv(message.conversation_id), sv(message.message_id), now_ns}));
    return {};
  });
}

StoreResult<void> SqliteChatMirrorStore::remove_placeholder_message(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    const MessageRef& message) {
  return db_->with_write(
      [&](Connection& conn) { return delete_message_row(conn, organisation_id, placeholder_id, message); });
}

StoreResult<PlaceholderErasure> SqliteChatMirrorStore::ensure_placeholder_erasure(const std::string& organisation_id,
                                                                                  const std::string& placeholder_id,
                                                                                  const PlaceholderErasure& candidate) {
  return db_->with_write([&](Connection& conn) -> StoreResult<PlaceholderErasure> {
    // An erasure started earlier keeps its pseudonym: two starters end up with the same one.
    RUK_CHECK(conn.execute(
        "INSERT OR IGNORE INTO chat_placeholder_erasures (organisation_id, placeholder_id, pseudonym, erased) "
        "VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(placeholder_id), sv(candidate.pseudonym), std::int64_t{candidate.erased}}));
    auto stored = RUK_TRY(read_erasure(conn, organisation_id, placeholder_id));
    if (!stored) return fail(StoreError::backend("the placeholder erasure was not stored"));
    return *stored;
  });
}

StoreResult<void> SqliteChatMirrorStore::record_placeholder_erasure(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    const PlaceholderErasure& erasure,
                                                                    std::span<const MessageRef> erased) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& message : erased) RUK_CHECK(delete_message_row(conn, organisation_id, placeholder_id, message));
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_placeholder_erasures (organisation_id, placeholder_id, pseudonym, erased) "
        "VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(placeholder_id), sv(erasure.pseudonym), std::int64_t{erasure.erased}}));
    return {};
  });
}

StoreResult<std::optional<PlaceholderErasure>> SqliteChatMirrorStore::get_placeholder_erasure(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return db_->with_read([&](Connection& conn) { return read_erasure(conn, organisation_id, placeholder_id); });
}

StoreResult<void> SqliteChatMirrorStore::delete_placeholder_erasure(const std::string& organisation_id,
                                                                    const std::string& placeholder_id,
                                                                    std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM chat_placeholder_erasures WHERE organisation_id = ?1 AND placeholder_id = ?2",
                           {sv(organisation_id), sv(placeholder_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<MessageRef>> SqliteChatMirrorStore::list_placeholder_messages(
    const std::string& organisation_id, const std::string& placeholder_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<MessageRef>> {
    std::vector<MessageRef> out;
    RUK_CHECK(conn.query(
        "SELECT conversation_id, message_id FROM chat_placeholder_messages WHERE organisation_id = ?1 "
        "AND placeholder_id = ?2 ORDER BY conversation_id, message_id",
        {sv(organisation_id), sv(placeholder_id)}, [&](const Row& row) -> StoreResult<bool> {
          out.push_back(MessageRef{RUK_TRY(row.text(0)), RUK_TRY(row.text(1))});
          return true;
        }));
    return out;
  });
}

StoreResult<std::optional<Instant>> SqliteChatMirrorStore::get_placeholder_message_indexed_at(
    const std::string& organisation_id, const std::string& placeholder_id, const MessageRef& message) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::optional<Instant>> {
    std::optional<Instant> out;
    RUK_CHECK(conn.query(
        "SELECT indexed_at_ns FROM chat_placeholder_messages WHERE organisation_id = ?1 AND placeholder_id = ?2 "
        "AND conversation_id = ?3 AND message_id = ?4",
        {sv(organisation_id), sv(placeholder_id), sv(message.conversation_id), sv(message.message_id)},
        [&](const Row& row) -> StoreResult<bool> {
          out = Instant::from_unix_nanos(RUK_TRY(row.i64(0)));
          return false;
        }));
    return out;
  });
}

StoreResult<std::vector<PlaceholderMessage>> SqliteChatMirrorStore::list_conversation_placeholder_messages(
    const std::string& organisation_id, const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<PlaceholderMessage>> {
    std::vector<PlaceholderMessage> out;
    RUK_CHECK(conn.query(
        "SELECT placeholder_id, message_id FROM chat_placeholder_messages WHERE organisation_id = ?1 "
        "AND conversation_id = ?2 ORDER BY placeholder_id, message_id",
        {sv(organisation_id), sv(conversation_id)}, [&](const Row& row) -> StoreResult<bool> {
          out.push_back(PlaceholderMessage{RUK_TRY(row.text(0)), RUK_TRY(row.text(1))});
          return true;
        }));
    return out;
  });
}

StoreResult<void> SqliteChatMirrorStore::delete_placeholder(const std::string& organisation_id,
                                                            const std::string& placeholder_id,
                                                            std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM chat_placeholders WHERE organisation_id = ?1 AND placeholder_id = ?2",
                           {sv(organisation_id), sv(placeholder_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<bool> SqliteChatMirrorStore::acquire_placeholder_lease(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& holder, Ttl ttl) {
  const Instant at = db_->now();
  const std::int64_t now_ns = timestamp_nanos_saturating(at);
  // A time to live too long to hold saturates: the lease then lasts, never expires at once.
  const std::int64_t expires_ns = timestamp_nanos_saturating(expiry_after(at, ttl));
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    RUK_CHECK(conn.execute(
        "DELETE FROM chat_placeholder_leases WHERE organisation_id = ?1 AND conversation_id = ?2 AND expires_ns <= ?3",
        {sv(organisation_id), sv(conversation_id), now_ns}));
    const std::int64_t inserted = RUK_TRY(conn.execute(
        "INSERT OR IGNORE INTO chat_placeholder_leases (organisation_id, conversation_id, holder, expires_ns) "
        "VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(conversation_id), sv(holder), expires_ns}));
    if (inserted == 1) return true;
    auto current = RUK_TRY(query_text(
        conn, "SELECT holder FROM chat_placeholder_leases WHERE organisation_id = ?1 AND conversation_id = ?2",
        {sv(organisation_id), sv(conversation_id)}));
    return current && *current == holder;
  });
}

StoreResult<bool> SqliteChatMirrorStore::renew_placeholder_lease(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const std::string& holder, Ttl ttl) {
  const Instant at = db_->now();
  const std::int64_t now_ns = timestamp_nanos_saturating(at);
  const std::int64_t expires_ns = timestamp_nanos_saturating(expiry_after(at, ttl));
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    const std::int64_t changed = RUK_TRY(conn.execute(
        "UPDATE chat_placeholder_leases SET expires_ns = ?1 WHERE organisation_id = ?2 AND conversation_id = ?3 "
        "AND holder = ?4 AND expires_ns > ?5",
        {expires_ns, sv(organisation_id), sv(conversation_id), sv(holder), now_ns}));
    return changed == 1;
  });
}

StoreResult<void> SqliteChatMirrorStore::release_placeholder_lease(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& holder) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM chat_placeholder_leases WHERE organisation_id = ?1 AND conversation_id = ?2 AND holder = ?3",
        {sv(organisation_id), sv(conversation_id), sv(holder)}));
    return {};
  });
}

StoreResult<void> SqliteChatMirrorStore::add_user_placeholder(const std::string& organisation_id,
                                                              const std::string& user_id,
                                                              const std::string& placeholder_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR IGNORE INTO chat_placeholders_by_user (organisation_id, user_id, placeholder_id) VALUES (?1, ?2, ?3)",
        {sv(organisation_id), sv(user_id), sv(placeholder_id)}));
    return {};
  });
}

StoreResult<std::vector<std::string>> SqliteChatMirrorStore::list_user_placeholders(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<std::string>> {
    std::vector<std::string> out;
    RUK_CHECK(conn.query(
        "SELECT placeholder_id FROM chat_placeholders_by_user WHERE organisation_id = ?1 AND user_id = ?2 "
        "ORDER BY placeholder_id",
        {sv(organisation_id), sv(user_id)}, [&](const Row& row) -> StoreResult<bool> {
          out.push_back(RUK_TRY(row.text(0)));
          return true;
        }));
    return out;
  });
}

StoreResult<void> SqliteChatMirrorStore::remove_user_placeholder(const std::string& organisation_id,
                                                                 const std::string& user_id,
                                                                 const std::string& placeholder_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM chat_placeholders_by_user WHERE organisation_id = ?1 AND user_id = ?2 AND placeholder_id = ?3",
        {sv(organisation_id), sv(user_id), sv(placeholder_id)}));
    return {};
  });
}

}  // namespace ruk::store::sqlite
