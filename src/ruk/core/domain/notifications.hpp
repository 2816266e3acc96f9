// A person's notification inbox: what do not disturb holds back, the page of the inbox, marking
// one notification read or unread, the read marking of a conversation, and their events.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::store {
class ConversationStore;
}

namespace ruk::domain {

// Hidden only while do not disturb lasts and the notification is due later than now.
[[nodiscard]] bool is_notification_visible(const store::NotificationRecord& record,
                                           const std::optional<store::UserProfileRecord>& profile, Instant now);

// "notification.read" naming the notifications just marked read.
[[nodiscard]] store::OutboxEvent notifications_read_event(const std::string& organisation_id,
                                                          const std::string& user_id,
                                                          const std::vector<std::string>& ids);

struct InboxPage {
  std::vector<store::NotificationRecord> items;
  std::optional<std::string> next_key;  // the store's key of the next page
};

// One store page of the person's inbox, less what do not disturb holds back and what belongs to a
// space that is gone (`live_spaces`); a page can so hold fewer items than asked, even none.
[[nodiscard]] store::StoreResult<InboxPage> list_inbox(store::PeopleStore& people, const std::string& organisation_id,
                                                       const std::string& user_id, const store::PageRequest& page,
                                                       const std::set<std::string>& live_spaces, Instant now);

struct NotificationNotFound {};
using MarkError = std::variant<NotificationNotFound, store::StoreError>;

// Marks the person's notification read (keeping a first read time, with one "notification.read"
// event) or unread (no event); writes nothing when it already is. Answers the record as it stands.
[[nodiscard]] Result<store::NotificationRecord, MarkError> mark_notification(store::PeopleStore& people,
                                                                             const std::string& organisation_id,
                                                                             const std::string& user_id,
                                                                             const std::string& notification_id,
                                                                             bool read, Instant now);

// The message ids of a conversation with their sequence numbers, read at most once per marking.
using MessageSeqs = std::function<store::StoreResult<std::vector<std::pair<std::string, std::int64_t>>>()>;

// After a person's read position in a conversation moved to `read_through_seq`: marks read their
// unread notifications of that conversation up to it (asks and approvals excepted), among the
// newest 200; the last write carries one "notification.read" event naming them all.
[[nodiscard]] store::StoreResult<std::vector<std::string>> mark_notifications_read_through(
    store::PeopleStore& people, const std::string& organisation_id, const std::string& user_id,
    const std::string& conversation_id, std::int64_t read_through_seq, Instant now, const MessageSeqs& message_seqs);

}  // namespace ruk::domain
