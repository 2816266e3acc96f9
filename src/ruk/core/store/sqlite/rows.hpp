// Row helpers shared by every area of the SQLite store: reading JSON bodies out of query rows,
// the organisation and conversation row writers other areas reuse, the outbox writer that every
// publishing write calls inside its own transaction, and the readers of listing keys and storage
// usage. All take a connection the caller already holds under the store's lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/listing_key.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/sqlite/connection.hpp"

namespace ruk::store::sqlite {

// Column 0 of the first row, read as a body of T; no row is none.
template <class T>
[[nodiscard]] StoreResult<std::optional<T>> query_body(Connection& conn, std::string_view sql,
                                                       std::initializer_list<Param> params,
                                                       Caching caching = Caching::kCached) {
  std::optional<T> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    auto text = RUK_TRY(row.text(0));
    out = RUK_TRY(read_body<T>(text));
    return false;
  }, caching));
  return out;
}

// Column 0 of every row, read as bodies of T; the first unreadable row fails the whole read.
template <class T>
[[nodiscard]] StoreResult<std::vector<T>> query_bodies(Connection& conn, std::string_view sql,
                                                       std::initializer_list<Param> params) {
  std::vector<T> out;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    auto text = RUK_TRY(row.text(0));
    out.push_back(RUK_TRY(read_body<T>(text)));
    return true;
  }));
  return out;
}

// Column 0 of the first row as text; no row is none.
[[nodiscard]] StoreResult<std::optional<std::string>> query_text(Connection& conn, std::string_view sql,
                                                                 std::initializer_list<Param> params,
                                                                 Caching caching = Caching::kCached);

// Keeps the first `limit` of `fetched` (which holds up to limit + 1) and answers the page, whose
// next key is made from the last kept item when more existed.
template <class T, class KeyOf>
[[nodiscard]] Page<T> trim_page(std::vector<T> fetched, std::uint32_t limit, KeyOf key_of) {
  Page<T> page;
  const bool more = fetched.size() > limit;
  if (more) fetched.resize(limit);
  if (more && limit > 0) page.next_cursor = key_of(fetched.back());
  page.items = std::move(fetched);
  return page;
}

// "limit + 1" for a page query, without overflow.
[[nodiscard]] inline std::int64_t fetch_count(std::uint32_t limit) { return static_cast<std::int64_t>(limit) + 1; }
// A count bound as a signed 64-bit integer (larger values become the largest).
[[nodiscard]] inline std::int64_t clamp_limit(std::uint64_t limit) {
  return limit > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(limit);
}

// Writes the events, and the sealed e-mails they carry, inside the caller's open transaction.
[[nodiscard]] StoreResult<void> sqlite_append_outbox(Connection& conn, std::span<const OutboxEvent> events);

[[nodiscard]] StoreResult<std::optional<OrganisationRecord>> query_organisation(Connection& conn,
                                                                                std::string_view sql,
                                                                                const std::string& param);
[[nodiscard]] StoreResult<void> write_organisation_row(Connection& conn, const OrganisationRecord& record);

[[nodiscard]] StoreResult<void> write_conversation_row(Connection& conn, const ConversationRecord& record);
[[nodiscard]] StoreResult<std::optional<ConversationRecord>> read_conversation_row(Connection& conn,
                                                                                   const std::string& organisation_id,
                                                                                   const std::string& conversation_id);

// Writes audit entries (their expiry counted from the clock's now) inside the caller's transaction.
[[nodiscard]] StoreResult<void> write_audit_rows(Connection& conn, std::span<const AuditRecord> records,
                                                 const Clock& clock);

// A conversation_member_entries row selected as (organisation_id, workspace_id, user_id,
// conversation_id, kind, peer_key, notify, last_message_ns); unknown kind or notify texts read as none.
[[nodiscard]] StoreResult<ConversationMemberEntry> member_entry_from_row(const Row& row);
inline constexpr const char* kMemberEntryColumns =
    "organisation_id, workspace_id, user_id, conversation_id, kind, peer_key, notify, last_message_ns";

// Rows of (kind, name_key, id) from `listings`: 0 is a folder, any other value in the signed
// 8-bit range a file.
[[nodiscard]] StoreResult<std::vector<ListingKey>> read_listing_keys(Connection& conn, std::string_view sql,
                                                                     std::initializer_list<Param> params);
// Rows of (workspace_id, bytes, versions) from `storage_usage`.
[[nodiscard]] StoreResult<std::vector<StorageUsageEntry>> read_storage_usage(Connection& conn,
                                                                             std::string_view sql,
                                                                             std::initializer_list<Param> params);

// Rows of (conversation_id, last_message_ns) of an activity index.
[[nodiscard]] StoreResult<std::vector<ConversationActivity>> read_activity(Connection& conn, std::string_view sql,
                                                                           std::initializer_list<Param> params);
// The page of an activity list (fetched with one row more than `limit`); its next key is the last
// kept item's activity key.
[[nodiscard]] Page<ConversationActivity> activity_page(std::vector<ConversationActivity> rows, std::uint32_t limit);

}  // namespace ruk::store::sqlite
