// Channels of spaces: channel rows with their name keys, members, and the activity index of the
// conversations filed under a channel.
#include "ruk/core/store/sqlite/channel_store.hpp"

#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/name_key.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<std::optional<std::string>> name_holder(Connection& conn, const ChannelRecord& channel,
                                                    const std::string& key) {
  return query_text(conn,
                    "SELECT channel_id FROM channels WHERE organisation_id = ?1 AND workspace_id = ?2 AND name_key = ?3",
                    {sv(channel.organisation_id), sv(channel.workspace_id), sv(key)});
}

StoreResult<void> write_channel_row(Connection& conn, const ChannelRecord& channel, const std::string& key) {
  const std::string body = write_body(channel);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO channels (organisation_id, workspace_id, channel_id, name_key, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(channel.organisation_id), sv(channel.workspace_id), sv(channel.id), sv(key), sv(body)}));
  return {};
}

StoreResult<void> write_channel_member_row(Connection& conn, const ChannelMemberRecord& member) {
  const std::string body = write_body(member);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO channel_members (organisation_id, workspace_id, channel_id, user_id, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(member.organisation_id), sv(member.workspace_id), sv(member.channel_id), sv(member.user_id), sv(body)}));
  return {};
}

}  // namespace

StoreResult<CreateChannelOutcome> SqliteChannelStore::create_channel(const ChannelRecord& channel,
                                                                     std::span<const ChannelMemberRecord> members,
                                                                     std::span<const OutboxEvent> events) {
  using Kind = CreateChannelOutcome::Kind;
  const std::string key = make_name_key(channel.name);
  return db_->with_write([&](Connection& conn) -> StoreResult<CreateChannelOutcome> {
    auto existing = RUK_TRY(query_body<ChannelRecord>(
        conn, "SELECT body FROM channels WHERE organisation_id = ?1 AND channel_id = ?2",
        {sv(channel.organisation_id), sv(channel.id)}));
    if (existing) return CreateChannelOutcome{Kind::kAlreadyExists, {}};
    auto holder = RUK_TRY(name_holder(conn, channel, key));
    if (holder) return CreateChannelOutcome{Kind::kNameTaken, *holder};
    RUK_CHECK(write_channel_row(conn, channel, key));
    for (const auto& member : members) RUK_CHECK(write_channel_member_row(conn, member));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return CreateChannelOutcome{Kind::kCreated, {}};
  });
}

StoreResult<std::optional<ChannelRecord>> SqliteChannelStore::get_channel(const std::string& organisation_id,
                                                                          const std::string& channel_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<ChannelRecord>(conn, "SELECT body FROM channels WHERE organisation_id = ?1 AND channel_id = ?2",
                                     {sv(organisation_id), sv(channel_id)});
  });
}

StoreResult<std::vector<ChannelRecord>> SqliteChannelStore::list_channels(const std::string& organisation_id,
                                                                          const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<ChannelRecord>(
        conn, "SELECT body FROM channels WHERE organisation_id = ?1 AND workspace_id = ?2 ORDER BY channel_id",
        {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<UpdateChannelOutcome> SqliteChannelStore::update_channel(const ChannelRecord& channel,
                                                                     const std::string& /*previous_name*/,
                                                                     std::span<const OutboxEvent> events,
                                                                     std::optional<Instant> expected_updated_at) {
  using Kind = UpdateChannelOutcome::Kind;
  const std::string key = make_name_key(channel.name);
  return db_->with_write([&](Connection& conn) -> StoreResult<UpdateChannelOutcome> {
    const auto stored = RUK_TRY(query_body<ChannelRecord>(
        conn, "SELECT body FROM channels WHERE organisation_id = ?1 AND channel_id = ?2",
        {sv(channel.organisation_id), sv(channel.id)}));
    if (!stored) return UpdateChannelOutcome{Kind::kMissing, {}};
    if (expected_updated_at && stored->updated_at != *expected_updated_at) return UpdateChannelOutcome{Kind::kChanged, {}};
    auto holder = RUK_TRY(name_holder(conn, channel, key));
    if (holder && *holder != channel.id) return UpdateChannelOutcome{Kind::kNameTaken, *holder};
    RUK_CHECK(write_channel_row(conn, channel, key));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return UpdateChannelOutcome{Kind::kUpdated, {}};
  });
}

StoreResult<void> SqliteChannelStore::delete_channel(const ChannelRecord& channel,
                                                     std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const char* sql : {"DELETE FROM channels WHERE organisation_id = ?1 AND channel_id = ?2",
                            "DELETE FROM channel_members WHERE organisation_id = ?1 AND channel_id = ?2",
                            "DELETE FROM conversations_by_channel WHERE organisation_id = ?1 AND channel_id = ?2"})
      RUK_CHECK(conn.execute(sql, {sv(channel.organisation_id), sv(channel.id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<ChannelMemberRecord>> SqliteChannelStore::list_channel_members(
    const std::string& organisation_id, const std::string& channel_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<ChannelMemberRecord>(
        conn, "SELECT body FROM channel_members WHERE organisation_id = ?1 AND channel_id = ?2 ORDER BY user_id",
        {sv(organisation_id), sv(channel_id)});
  });
}

StoreResult<std::optional<ChannelMemberRecord>> SqliteChannelStore::get_channel_member(
    const std::string& organisation_id, const std::string& channel_id, const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<ChannelMemberRecord>(
        conn, "SELECT body FROM channel_members WHERE organisation_id = ?1 AND channel_id = ?2 AND user_id = ?3",
        {sv(organisation_id), sv(channel_id), sv(user_id)});
  });
}

StoreResult<void> SqliteChannelStore::put_channel_member(std::span<const ChannelMemberRecord> members,
                                                         std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& member : members) RUK_CHECK(write_channel_member_row(conn, member));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteChannelStore::remove_channel_member(const ChannelMemberRecord& member,
                                                            std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM channel_members WHERE organisation_id = ?1 AND channel_id = ?2 AND user_id = ?3",
        {sv(member.organisation_id), sv(member.channel_id), sv(member.user_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<std::string>> SqliteChannelStore::list_user_channels(const std::string& organisation_id,
                                                                             const std::string& workspace_id,
                                                                             const std::string& user_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<std::string>> {
    std::vector<std::string> ids;
    RUK_CHECK(conn.query(
        "SELECT channel_id FROM channel_members WHERE organisation_id = ?1 AND workspace_id = ?2 AND user_id = ?3 "
        "ORDER BY channel_id",
        {sv(organisation_id), sv(workspace_id), sv(user_id)}, [&](const Row& row) -> StoreResult<bool> {
          ids.push_back(RUK_TRY(row.text(0)));
          return true;
        }));
    return ids;
  });
}

StoreResult<void> SqliteChannelStore::touch_channel_conversation(const std::string& organisation_id,
                                                                 const std::string& channel_id,
                                                                 const std::string& conversation_id, Instant at,
                                                                 Ttl min_interval) {
  const std::int64_t next = at.unix_nanos();
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    std::optional<std::pair<std::string, std::int64_t>> row;
    RUK_CHECK(conn.query(
        "SELECT channel_id, last_message_ns FROM conversations_by_channel WHERE organisation_id = ?1 "
        "AND conversation_id = ?2",
        {sv(organisation_id), sv(conversation_id)}, [&](const Row& r) -> StoreResult<bool> {
          row.emplace(RUK_TRY(r.text(0)), RUK_TRY(r.i64(1)));
          return false;
        }));
    if (row && row->first == channel_id) {
      if (row->second >= next) return {};  // the activity time never moves back
      std::int64_t moved = 0;
      const bool huge = __builtin_sub_overflow(next, row->second, &moved);
      if (!huge && moved < min_interval.count()) return {};
    }
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO conversations_by_channel (organisation_id, channel_id, conversation_id, "
        "last_message_ns) VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(channel_id), sv(conversation_id), next}));
    return {};
  });
}

StoreResult<void> SqliteChannelStore::remove_channel_conversation(const std::string& organisation_id,
                                                                  const std::string& conversation_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM conversations_by_channel WHERE organisation_id = ?1 AND conversation_id = ?2",
                           {sv(organisation_id), sv(conversation_id)}));
    return {};
  });
}

StoreResult<Page<ConversationActivity>> SqliteChannelStore::list_channel_conversations(
    const std::string& organisation_id, const std::string& channel_id, const PageRequest& page) {
  const ActivityBoundary b = decode_activity_key(page.cursor);
  auto rows = db_->with_read([&](Connection& conn) {
    return read_activity(conn,
                         "SELECT conversation_id, last_message_ns FROM conversations_by_channel "
                         "WHERE organisation_id = ?1 AND channel_id = ?2 "
                         "AND (last_message_ns < ?3 OR (last_message_ns = ?3 AND conversation_id < ?4) OR ?5 IS NULL) "
                         "ORDER BY last_message_ns DESC, conversation_id DESC LIMIT ?6",
                         {std::string_view(organisation_id), std::string_view(channel_id), b.time_ns,
                          std::string_view(b.id), opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return activity_page(std::move(*rows), page.limit);
}

}  // namespace ruk::store::sqlite
