// The bookkeeping of two-way chat mirrors: mirrored platform messages, conversations' platform
// threads, platform rosters, hidden platform messages, once-only prompts and placeholders. Rows
// are not tied by foreign keys; a conversation's mirror rows go together with its thread.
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
std::int64_t flag(bool b) { return b ? 1 : 0; }

}  // namespace

StoreResult<void> SqliteChatMirrorStore::put_mirror_message(const MirrorMessageRecord& record) {
  const std::string body = write_body(record);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_mirror_messages (platform_message_key, organisation_id, conversation_id, "
        "message_id, platform_at_ns, deleted, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {sv(record.platform_message_key), sv(record.organisation_id), sv(record.conversation_id),
         sv(record.message_id), timestamp_nanos_saturating(record.platform_at), flag(record.deleted), sv(body)}));
    return {};
  });
}

StoreResult<std::optional<MirrorMessageRecord>> SqliteChatMirrorStore::get_mirror_message(
    const std::string& platform_message_key) {
  return db_->with_read([&](Connection& conn) {
    return query_body<MirrorMessageRecord>(
        conn, "SELECT body FROM chat_mirror_messages WHERE platform_message_key = ?1", {sv(platform_message_key)});
  });
}

StoreResult<std::optional<MirrorMessageRecord>> SqliteChatMirrorStore::find_mirror_message(
    const std::string& organisation_id, const std::string& conversation_id, const std::string& message_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<MirrorMessageRecord>(
        conn,
        "SELECT body FROM chat_mirror_messages WHERE organisation_id = ?1 AND conversation_id = ?2 "
        "AND message_id = ?3",
        {sv(organisation_id), sv(conversation_id), sv(message_id)});
  });
}

StoreResult<MirrorUpdateOutcome> SqliteChatMirrorStore::update_mirror_message(const std::string& platform_message_key,
                                                                              Instant platform_at, bool deleted) {
  // Read and rewrite in one transaction so that two updates of one message cannot interleave.
  return db_->with_write([&](Connection& conn) -> StoreResult<MirrorUpdateOutcome> {
    auto stored = RUK_TRY(query_body<MirrorMessageRecord>(
        conn, "SELECT body FROM chat_mirror_messages WHERE platform_message_key = ?1", {sv(platform_message_key)}));
    if (!stored) return MirrorUpdateOutcome::kMissing;
    if (stored->deleted) return MirrorUpdateOutcome::kAlreadyDeleted;
    if (!deleted && !(platform_at > stored->platform_at)) return MirrorUpdateOutcome::kStale;
    MirrorMessageRecord record = std::move(*stored);
    if (platform_at > record.platform_at) record.platform_at = platform_at;
    record.deleted = deleted;
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "UPDATE chat_mirror_messages SET platform_at_ns = ?1, deleted = ?2, body = ?3 WHERE platform_message_key = ?4",
        {timestamp_nanos_saturating(record.platform_at), flag(record.deleted), sv(body), sv(platform_message_key)}));
    return MirrorUpdateOutcome::kApplied;
  });
}

StoreResult<void> SqliteChatMirrorStore::put_mirror_thread(const MirrorThreadRecord& record) {
  const std::string body = write_body(record);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_mirror_threads (organisation_id, conversation_id, body) VALUES (?1, ?2, ?3)",
        {sv(record.organisation_id), sv(record.conversation_id), sv(body)}));
    return {};
  });
}

StoreResult<std::optional<MirrorThreadRecord>> SqliteChatMirrorStore::get_mirror_thread(
    const std::string& organisation_id, const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<MirrorThreadRecord>(
        conn, "SELECT body FROM chat_mirror_threads WHERE organisation_id = ?1 AND conversation_id = ?2",
        {sv(organisation_id), sv(conversation_id)});
  });
}

StoreResult<void> SqliteChatMirrorStore::delete_mirror_thread(const std::string& organisation_id,
                                                              const std::string& conversation_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    bool has_thread = false;
    std::string thread_key;
    RUK_CHECK(conn.query(
        "SELECT json_extract(body, '$.thread_key') FROM chat_mirror_threads WHERE organisation_id = ?1 "
        "AND conversation_id = ?2",
        {sv(organisation_id), sv(conversation_id)}, [&](const Row& row) -> StoreResult<bool> {
          thread_key = std::string(RUK_TRY(row.text(0)));
          has_thread = true;
          return false;
        }));
    if (has_thread)
      RUK_CHECK(conn.execute("DELETE FROM chat_mirror_prompts WHERE thread_key = ?1", {sv(thread_key)}));
    for (const char* sql : {"DELETE FROM chat_mirror_threads WHERE organisation_id = ?1 AND conversation_id = ?2",
                            "DELETE FROM chat_mirror_messages WHERE organisation_id = ?1 AND conversation_id = ?2",
                            "DELETE FROM chat_mirror_hidden WHERE organisation_id = ?1 AND conversation_id = ?2"})
      RUK_CHECK(conn.execute(sql, {sv(organisation_id), sv(conversation_id)}));
    return {};
  });
}

StoreResult<void> SqliteChatMirrorStore::put_platform_member(const PlatformMemberRecord& record) {
  const std::string body = write_body(record);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_channel_members (organisation_id, binding_id, platform_user_id, body) "
        "VALUES (?1, ?2, ?3, ?4)",
        {sv(record.organisation_id), sv(record.binding_id), sv(record.platform_user_id), sv(body)}));
    return {};
  });
}

StoreResult<void> SqliteChatMirrorStore::delete_platform_member(const std::string& organisation_id,
                                                                const std::string& binding_id,
                                                                const std::string& platform_user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM chat_channel_members WHERE organisation_id = ?1 AND binding_id = ?2 AND platform_user_id = ?3",
        {sv(organisation_id), sv(binding_id), sv(platform_user_id)}));
    return {};
  });
}

StoreResult<std::optional<PlatformMemberRecord>> SqliteChatMirrorStore::get_platform_member(
    const std::string& organisation_id, const std::string& binding_id, const std::string& platform_user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<PlatformMemberRecord>(
        conn,
        "SELECT body FROM chat_channel_members WHERE organisation_id = ?1 AND binding_id = ?2 "
        "AND platform_user_id = ?3",
        {sv(organisation_id), sv(binding_id), sv(platform_user_id)});
  });
}

StoreResult<std::vector<PlatformMemberRecord>> SqliteChatMirrorStore::list_platform_members(
    const std::string& organisation_id, const std::string& binding_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<PlatformMemberRecord>(
        conn,
        "SELECT body FROM chat_channel_members WHERE organisation_id = ?1 AND binding_id = ?2 "
        "ORDER BY platform_user_id",
        {sv(organisation_id), sv(binding_id)});
  });
}

StoreResult<void> SqliteChatMirrorStore::delete_binding_members(const std::string& organisation_id,
                                                                const std::string& binding_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM chat_channel_members WHERE organisation_id = ?1 AND binding_id = ?2",
                           {sv(organisation_id), sv(binding_id)}));
    return {};
  });
}

StoreResult<void> SqliteChatMirrorStore::hide_mirror_message(const std::string& organisation_id,
                                                             const std::string& conversation_id,
                                                             const std::string& platform_message_key,
                                                             const std::string& platform_user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_mirror_hidden (organisation_id, conversation_id, platform_message_key, "
        "platform_user_id) VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(conversation_id), sv(platform_message_key), sv(platform_user_id)}));
    return {};
  });
}

StoreResult<std::uint32_t> SqliteChatMirrorStore::count_hidden_messages(const std::string& organisation_id,
                                                                        const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::uint32_t> {
    std::int64_t count = 0;
    RUK_CHECK(conn.query("SELECT COUNT(*) FROM chat_mirror_hidden WHERE organisation_id = ?1 AND conversation_id = ?2",
                         {sv(organisation_id), sv(conversation_id)}, [&](const Row& row) -> StoreResult<bool> {
                           count = RUK_TRY(row.i64(0));
                           return false;
                         }));
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(count < 0 || count > kMax ? kMax : count);
  });
}

StoreResult<bool> SqliteChatMirrorStore::record_mirror_prompt(const std::string& thread_key,
                                                              const std::string& platform_user_id) {
  const std::int64_t sent_at_ns = timestamp_nanos_saturating(db_->now());
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    // The primary key is the once-only guard: only the inserting call changes a row.
    const std::int64_t changed = RUK_TRY(conn.execute(
        "INSERT OR IGNORE INTO chat_mirror_prompts (thread_key, platform_user_id, sent_at_ns) VALUES (?1, ?2, ?3)",
        {sv(thread_key), sv(platform_user_id), sent_at_ns}));
    return changed == 1;
  });
}

StoreResult<void> SqliteChatMirrorStore::put_placeholder(const PlaceholderRecord& record,
                                                         std::span<const OutboxEvent> events) {
  const std::string body = write_body(record);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO chat_placeholders (organisation_id, placeholder_id, body) VALUES (?1, ?2, ?3)",
        {sv(record.organisation_id), sv(record.id), sv(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
