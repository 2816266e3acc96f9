// The JSON `body` of every stored record: one writer and one reader per record type, shared by
// the SQLite and memory stores. Most records list their fields once beside their declaration
// (RUK_DESCRIBE_RECORD) and the one record codec does the work. Writers emit compact JSON with
// the keys in the described order; readers also take the array form, skip unknown keys, refuse
// duplicate keys, wrong types, unknown enumeration words and missing required fields with a
// message naming the field (a Backend StoreError). Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

struct OrganisationRecord;
struct UserRecord;
struct SessionRecord;
struct ConversationRecord;
struct StoredMessage;
struct StoredClaim;
struct JobRecord;
struct OutboxEvent;
struct PushSubscriptionRecord;
struct NotificationRecord;
struct WorkspaceRecord;
struct WorkspaceMemberRecord;
struct FolderRecord;
struct FileRecord;
struct EntryRow;
struct FileVersionRecord;
struct TrashRecord;
struct PendingScan;
struct PendingObject;
struct AuditRecord;
struct QueuedMessageRecord;
struct FeedbackRecord;
struct ForkRecord;
struct DataExportRecord;
struct ChannelRecord;
struct ChannelMemberRecord;
struct ParticipantRecord;
struct UserProfileRecord;
struct AgentProfileRecord;
struct WorkspaceConversationSettingsRecord;
struct MirrorMessageRecord;
struct MirrorThreadRecord;
struct PlatformMemberRecord;
struct PlaceholderRecord;
struct AskRecord;
struct AgentMuteRecord;
struct StoredRecord;
enum class QueuePauseReason;

template <class T>
[[nodiscard]] StoreResult<T> read_body(std::string_view text);

#define RUK_STORE_BODY_CODEC(Record)                   \
  [[nodiscard]] std::string write_body(const Record& record); \
  template <>                                          \
  [[nodiscard]] StoreResult<Record> read_body<Record>(std::string_view text)

RUK_STORE_BODY_CODEC(OrganisationRecord);
RUK_STORE_BODY_CODEC(UserRecord);
RUK_STORE_BODY_CODEC(SessionRecord);
RUK_STORE_BODY_CODEC(ConversationRecord);
RUK_STORE_BODY_CODEC(StoredMessage);
RUK_STORE_BODY_CODEC(StoredClaim);
RUK_STORE_BODY_CODEC(OutboxEvent);
RUK_STORE_BODY_CODEC(PushSubscriptionRecord);
RUK_STORE_BODY_CODEC(NotificationRecord);
RUK_STORE_BODY_CODEC(WorkspaceRecord);
RUK_STORE_BODY_CODEC(WorkspaceMemberRecord);
RUK_STORE_BODY_CODEC(FolderRecord);
RUK_STORE_BODY_CODEC(FileRecord);
RUK_STORE_BODY_CODEC(EntryRow);
RUK_STORE_BODY_CODEC(FileVersionRecord);
RUK_STORE_BODY_CODEC(TrashRecord);
RUK_STORE_BODY_CODEC(PendingScan);
RUK_STORE_BODY_CODEC(PendingObject);
RUK_STORE_BODY_CODEC(AuditRecord);
RUK_STORE_BODY_CODEC(QueuedMessageRecord);
RUK_STORE_BODY_CODEC(FeedbackRecord);
RUK_STORE_BODY_CODEC(ForkRecord);
RUK_STORE_BODY_CODEC(DataExportRecord);
RUK_STORE_BODY_CODEC(ChannelRecord);
RUK_STORE_BODY_CODEC(ChannelMemberRecord);
RUK_STORE_BODY_CODEC(ParticipantRecord);
RUK_STORE_BODY_CODEC(UserProfileRecord);
RUK_STORE_BODY_CODEC(AgentProfileRecord);
RUK_STORE_BODY_CODEC(WorkspaceConversationSettingsRecord);
RUK_STORE_BODY_CODEC(MirrorMessageRecord);
RUK_STORE_BODY_CODEC(MirrorThreadRecord);
RUK_STORE_BODY_CODEC(PlatformMemberRecord);
RUK_STORE_BODY_CODEC(PlaceholderRecord);
RUK_STORE_BODY_CODEC(AgentMuteRecord);

#undef RUK_STORE_BODY_CODEC

// An ask's flow payload holds JSON values as text; one that is not JSON cannot be written.
[[nodiscard]] StoreResult<std::string> write_body(const AskRecord& record);
template <>
[[nodiscard]] StoreResult<AskRecord> read_body<AskRecord>(std::string_view text);

// A job's payload, progress and result are JSON texts; one that is not JSON cannot be written.
[[nodiscard]] StoreResult<std::string> write_body(const JobRecord& record);
template <>
[[nodiscard]] StoreResult<JobRecord> read_body<JobRecord>(std::string_view text);

// A record of a collection holds its values as JSON text; one that is not JSON cannot be written.
// The length of the written form is the record's size in its collection's usage.
[[nodiscard]] StoreResult<std::string> write_body(const StoredRecord& record);
template <>
[[nodiscard]] StoreResult<StoredRecord> read_body<StoredRecord>(std::string_view text);

// The `body` of a login_attempts row: a JSON array of RFC 3339 instants.
[[nodiscard]] std::string write_attempts_body(const std::vector<Instant>& attempts);
[[nodiscard]] StoreResult<std::vector<Instant>> read_attempts_body(std::string_view text);

// The `paused_reason` column: the reason as a JSON string, quotes included ("\"failed\"").
[[nodiscard]] std::string write_pause_reason(QueuePauseReason reason);
[[nodiscard]] StoreResult<QueuePauseReason> read_pause_reason(std::string_view text);

// An instant as stored in bodies: RFC 3339 UTC with 0, 3, 6 or 9 fraction digits.
[[nodiscard]] std::string instant_text(Instant t);

}  // namespace ruk::store
