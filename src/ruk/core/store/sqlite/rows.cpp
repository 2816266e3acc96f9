#include "ruk/core/store/sqlite/rows.hpp"

#include <fmt/format.h>

#include "ruk/core/store/activity_key.hpp"

namespace ruk::store::sqlite {

StoreResult<std::optional<std::string>> query_text(Connection& conn, std::string_view sql,
                                                   std::initializer_list<Param> params, Caching caching) {
  std::optional<std::string> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    out = RUK_TRY(row.text(0));
    return false;
  }, caching));
  return out;
}

StoreResult<void> sqlite_append_outbox(Connection& conn, std::span<const OutboxEvent> events) {
  for (const OutboxEvent& event : events) {
    if (event.email) {
      RUK_CHECK(conn.execute("INSERT OR REPLACE INTO pending_emails (id, sealed) VALUES (?1, ?2)",
                             {std::string_view(event.email->id), std::string_view(event.email->sealed)}));
    }
    const std::string body = write_body(event);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO outbox (id, shard, created_at_ns, published, body) VALUES (?1, ?2, ?3, 0, ?4)",
        {std::string_view(event.id), std::int64_t{event.shard}, event.created_at.unix_nanos(),
         std::string_view(body)}));
  }
  return {};
}

StoreResult<std::optional<OrganisationRecord>> query_organisation(Connection& conn, std::string_view sql,
                                                                  const std::string& param) {
  return query_body<OrganisationRecord>(conn, sql, {std::string_view(param)});
}

StoreResult<void> write_organisation_row(Connection& conn, const OrganisationRecord& record) {
  const std::string body = write_body(record);
  RUK_CHECK(conn.execute("INSERT OR REPLACE INTO organisations (id, issuer_org_id, body) VALUES (?1, ?2, ?3)",
                         {std::string_view(record.id), opt_param(record.issuer_org_id), std::string_view(body)}));
  return {};
}

StoreResult<void> write_conversation_row(Connection& conn, const ConversationRecord& record) {
  const std::string body = write_body(record);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversations (organisation_id, id, user_id, workspace_id, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {std::string_view(record.organisation_id), std::string_view(record.id), std::string_view(record.user_id),
       opt_param(record.workspace_id), std::string_view(body)}));
  return {};
}

StoreResult<std::optional<ConversationRecord>> read_conversation_row(Connection& conn,
                                                                     const std::string& organisation_id,
                                                                     const std::string& conversation_id) {
  return query_body<ConversationRecord>(conn, "SELECT body FROM conversations WHERE organisation_id = ?1 AND id = ?2",
                                        {std::string_view(organisation_id), std::string_view(conversation_id)});
}

StoreResult<ConversationMemberEntry> member_entry_from_row(const Row& row) {
  ConversationMemberEntry e;
  e.organisation_id = RUK_TRY(row.text(0));
  e.workspace_id = RUK_TRY(row.text(1));
  e.user_id = RUK_TRY(row.text(2));
  e.conversation_id = RUK_TRY(row.text(3));
  if (auto kind = RUK_TRY(row.opt_text(4))) e.kind = enum_from_text<ConversationKind>(*kind);
  e.peer_key = RUK_TRY(row.opt_text(5));
  if (auto notify = RUK_TRY(row.opt_text(6))) e.notify = enum_from_text<NotifyLevel>(*notify);
  e.last_message_at = Instant::from_unix_nanos(RUK_TRY(row.i64(7)));
  return e;
}

StoreResult<std::vector<ListingKey>> read_listing_keys(Connection& conn, std::string_view sql,
                                                       std::initializer_list<Param> params) {
  std::vector<ListingKey> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    const std::int64_t kind = RUK_TRY(row.i64(0));
    if (kind < INT8_MIN || kind > INT8_MAX)
      return fail(StoreError::backend(fmt::format("listing kind {} is out of range", kind)));
    ListingKey key;
    key.kind = kind == 0 ? EntryKind::kFolder : EntryKind::kFile;
    key.name_key = RUK_TRY(row.text(1));
    key.id = RUK_TRY(row.text(2));
    out.push_back(std::move(key));
    return true;
  }));
  return out;
}

StoreResult<std::vector<StorageUsageEntry>> read_storage_usage(Connection& conn, std::string_view sql,
                                                               std::initializer_list<Param> params) {
  std::vector<StorageUsageEntry> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    StorageUsageEntry e;
    e.workspace_id = RUK_TRY(row.text(0));
    e.bytes = RUK_TRY(row.i64(1));
    e.versions = RUK_TRY(row.i64(2));
    out.push_back(std::move(e));
    return true;
  }));
  return out;
}

StoreResult<std::vector<ConversationActivity>> read_activity(Connection& conn, std::string_view sql,
                                                             std::initializer_list<Param> params) {
  std::vector<ConversationActivity> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    ConversationActivity a;
    a.conversation_id = RUK_TRY(row.text(0));
    a.last_message_at = Instant::from_unix_nanos(RUK_TRY(row.i64(1)));
    out.push_back(std::move(a));
    return true;
  }));
  return out;
}

Page<ConversationActivity> activity_page(std::vector<ConversationActivity> rows, std::uint32_t limit) {
  return trim_page(std::move(rows), limit, [](const ConversationActivity& a) {
    return encode_activity_key(a.last_message_at.unix_nanos(), a.conversation_id);
  });
}

}  // namespace ruk::store::sqlite
