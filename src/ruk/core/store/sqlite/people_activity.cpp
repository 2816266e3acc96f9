// The people lists ordered by latest activity (newest first), paged by activity keys that keep the
// exact nanosecond position, notifications, and the member-entry write.
#include "ruk/core/store/sqlite/people_store.hpp"

#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

StoreResult<Page<ConversationActivity>> SqlitePeopleStore::list_workspace_conversations(
    const std::string& organisation_id, const std::string& workspace_id, const PageRequest& page) {
  const ActivityBoundary b = decode_activity_key(page.cursor);
  auto rows = db_->with_read([&](Connection& conn) {
    return read_activity(conn,
                         "SELECT conversation_id, last_message_ns FROM conversations_by_workspace "
                         "WHERE organisation_id = ?1 AND workspace_id = ?2 "
                         "AND (last_message_ns < ?3 OR (last_message_ns = ?3 AND conversation_id < ?4) OR ?5 IS NULL) "
                         "ORDER BY last_message_ns DESC, conversation_id DESC LIMIT ?6",
                         {std::string_view(organisation_id), std::string_view(workspace_id), b.time_ns,
                          std::string_view(b.id), opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return activity_page(std::move(*rows), page.limit);
}

StoreResult<Page<ConversationMemberEntry>> SqlitePeopleStore::list_member_entries(const std::string& organisation_id,
                                                                                  const std::string& workspace_id,
                                                                                  const std::string& user_id,
                                                                                  const PageRequest& page) {
  const ActivityBoundary b = decode_activity_key(page.cursor);
  auto rows = db_->with_read([&](Connection& conn) -> StoreResult<std::vector<ConversationMemberEntry>> {
    std::vector<ConversationMemberEntry> out;
    RUK_CHECK(conn.query(
        "SELECT organisation_id, workspace_id, user_id, conversation_id, kind, peer_key, notify, last_message_ns "
        "FROM conversation_member_entries WHERE organisation_id = ?1 AND workspace_id = ?2 AND user_id = ?3 "
        "AND (last_message_ns < ?4 OR (last_message_ns = ?4 AND conversation_id < ?5) OR ?6 IS NULL) "
        "ORDER BY last_message_ns DESC, conversation_id DESC LIMIT ?7",
        {std::string_view(organisation_id), std::string_view(workspace_id), std::string_view(user_id), b.time_ns,
         std::string_view(b.id), opt_param(page.cursor), fetch_count(page.limit)},
        [&](const Row& row) -> StoreResult<bool> {
          out.push_back(RUK_TRY(member_entry_from_row(row)));
          return true;
        }));
    return out;
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const ConversationMemberEntry& e) {
    return encode_activity_key(e.last_message_at.unix_nanos(), e.conversation_id);
  });
}

StoreResult<Page<MentionEntry>> SqlitePeopleStore::list_user_mentions(const std::string& organisation_id,
                                                                      const std::string& user_id,
                                                                      const PageRequest& page) {
  const ActivityBoundary b = decode_activity_key(page.cursor);
  // The boundary compares the (conversation, message) pair the rows are ordered by: their joined
  // text orders differently where one conversation id extends another.
  const MentionPosition after = split_mention_id(b.id);
  auto rows = db_->with_read([&](Connection& conn) -> StoreResult<std::vector<MentionEntry>> {
    std::vector<MentionEntry> out;
    RUK_CHECK(conn.query(
        "SELECT mentioned_ns, conversation_id, message_id FROM mentions_by_user "
        "WHERE organisation_id = ?1 AND user_id = ?2 "
        "AND (mentioned_ns < ?3 OR (mentioned_ns = ?3 AND (conversation_id, message_id) < (?4, ?7)) OR ?5 IS NULL) "
        "ORDER BY mentioned_ns DESC, conversation_id DESC, message_id DESC LIMIT ?6",
        {std::string_view(organisation_id), std::string_view(user_id), b.time_ns,
         std::string_view(after.conversation_id), opt_param(page.cursor), fetch_count(page.limit),
         std::string_view(after.message_id)},
        [&](const Row& row) -> StoreResult<bool> {
          MentionEntry m;
          m.mentioned_at = Instant::from_unix_nanos(RUK_TRY(row.i64(0)));
          m.conversation_id = RUK_TRY(row.text(1));
          m.message_id = RUK_TRY(row.text(2));
          out.push_back(std::move(m));
          return true;
        }));
    return out;
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const MentionEntry& m) {
    return encode_activity_key(m.mentioned_at.unix_nanos(), m.conversation_id + "/" + m.message_id);
  });
}

StoreResult<Page<NotificationRecord>> SqlitePeopleStore::list_notifications(const std::string& organisation_id,
                                                                            const std::string& user_id,
                                                                            const PageRequest& page) {
  const std::int64_t now_ns = db_->now().unix_nanos();
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<NotificationRecord>(
        conn,
        "SELECT body FROM notifications WHERE organisation_id = ?1 AND user_id = ?2 "
        "AND expires_ns > ?3 AND (?4 IS NULL OR id < ?4) ORDER BY id DESC LIMIT ?5",
        {std::string_view(organisation_id), std::string_view(user_id), now_ns, opt_param(page.cursor),
         fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const NotificationRecord& n) { return n.id; });
}

StoreResult<void> SqlitePeopleStore::put_notification(const NotificationRecord& record,
                                                      std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO notifications (organisation_id, user_id, id, expires_ns, body) VALUES (?1, ?2, ?3, ?4, ?5)",
        {std::string_view(record.organisation_id), std::string_view(record.user_id), std::string_view(record.id),
         record.expires_at.unix_nanos(), std::string_view(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<NotificationRecord>> SqlitePeopleStore::get_notification(const std::string& organisation_id,
                                                                                   const std::string& user_id,
                                                                                   const std::string& notification_id) {
  const std::int64_t now_ns = db_->now().unix_nanos();
  return db_->with_read([&](Connection& conn) {
    return query_body<NotificationRecord>(
        conn, "SELECT body FROM notifications WHERE organisation_id = ?1 AND user_id = ?2 AND id = ?3 AND expires_ns > ?4",
        {std::string_view(organisation_id), std::string_view(user_id), std::string_view(notification_id), now_ns});
  });
}

StoreResult<void> SqlitePeopleStore::delete_user_notifications(const std::string& organisation_id,
                                                               const std::string& user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM notifications WHERE organisation_id = ?1 AND user_id = ?2",
                           {std::string_view(organisation_id), std::string_view(user_id)}));
    return {};
  });
}

StoreResult<void> SqlitePeopleStore::put_member_entry(const ConversationMemberEntry& entry) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto word = [](const auto& e) { return e ? Param(to_text(*e)) : Param(nullptr); };
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO conversation_member_entries (organisation_id, workspace_id, user_id, "
        "conversation_id, kind, peer_key, notify, last_message_ns) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {std::string_view(entry.organisation_id), std::string_view(entry.workspace_id),
         std::string_view(entry.user_id), std::string_view(entry.conversation_id), word(entry.kind),
         opt_param(entry.peer_key), word(entry.notify), entry.last_message_at.unix_nanos()}));
    return {};
  });
}

}  // namespace ruk::store::sqlite
