#include "ruk/core/domain/notifications.hpp"

#include <map>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::domain {

namespace {
constexpr std::uint32_t kReadMarkingWindow = 200;
}  // namespace

bool is_notification_visible(const store::NotificationRecord& record,
                             const std::optional<store::UserProfileRecord>& profile, Instant now) {
  if (!profile || !profile->do_not_disturb_until || !(now < *profile->do_not_disturb_until)) return true;
  return !(record.deliver_at && now < *record.deliver_at);
}

store::OutboxEvent notifications_read_event(const std::string& organisation_id, const std::string& user_id,
                                            const std::vector<std::string>& ids) {
  events::PayloadMessage<events::PayloadKind::notification_read> message;
  for (const auto& id : ids) message.add_notification_ids(id);
  message.set_user_id(user_id);
  return events::build_event_envelope(user_id, organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::notification_read>(std::move(message)));
}

store::StoreResult<InboxPage> list_inbox(store::PeopleStore& people, const std::string& organisation_id,
                                         const std::string& user_id, const store::PageRequest& page,
                                         const std::set<std::string>& live_spaces, Instant now) {
  auto profile = people.get_user_profile(organisation_id, user_id);
  if (!profile) return fail(profile.error());
  auto records = people.list_notifications(organisation_id, user_id, page);
  if (!records) return fail(records.error());
  InboxPage out;
  out.next_key = std::move(records->next_cursor);
  for (auto& record : records->items) {
    if (!is_notification_visible(record, *profile, now)) continue;
    if (!record.workspace_id.empty() && !live_spaces.contains(record.workspace_id)) continue;
    out.items.push_back(std::move(record));
  }
  return out;
}

Result<store::NotificationRecord, MarkError> mark_notification(store::PeopleStore& people,
                                                               const std::string& organisation_id,
                                                               const std::string& user_id,
                                                               const std::string& notification_id, bool read,
                                                               Instant now) {
  auto profile = people.get_user_profile(organisation_id, user_id);
  if (!profile) return fail(profile.error());
  auto found = people.get_notification(organisation_id, user_id, notification_id);
  if (!found) return fail(found.error());
  if (!*found || !is_notification_visible(**found, *profile, now)) return fail(NotificationNotFound{});
  store::NotificationRecord record = std::move(**found);
  std::vector<store::OutboxEvent> events;
  if (read) {
    if (record.read_at) return record;  // keeps its first read time
    record.read_at = now;
    events.push_back(notifications_read_event(organisation_id, user_id, {record.id}));
  } else {
    if (!record.read_at) return record;
    record.read_at.reset();
  }
  auto written = people.put_notification(record, events);
  if (!written) return fail(written.error());
  return record;
}

store::StoreResult<std::vector<std::string>> mark_notifications_read_through(
    store::PeopleStore& people, const std::string& organisation_id, const std::string& user_id,
    const std::string& conversation_id, std::int64_t read_through_seq, Instant now, const MessageSeqs& message_seqs) {
  auto page = people.list_notifications(organisation_id, user_id, store::PageRequest{std::nullopt, kReadMarkingWindow});
  if (!page) return fail(page.error());
  std::vector<store::NotificationRecord> kept;
  for (auto& record : page->items) {
    if (record.read_at || record.conversation_id != conversation_id) continue;
    if (record.kind == store::NotificationKind::kAsk || record.kind == store::NotificationKind::kApproval) continue;
    kept.push_back(std::move(record));
  }
  std::optional<std::map<std::string, std::int64_t>> seqs;
  std::vector<store::NotificationRecord> changed;
  for (auto& record : kept) {
    std::optional<std::int64_t> seq = record.message_seq;
    if (!seq && record.message_id) {
      if (!seqs) {
        auto listed = message_seqs();
        if (!listed) return fail(listed.error());
        seqs.emplace(listed->begin(), listed->end());
      }
      if (auto it = seqs->find(*record.message_id); it != seqs->end()) seq = it->second;
    }
    if (seq && *seq > read_through_seq) continue;
    record.read_at = now;
    changed.push_back(std::move(record));
  }
  std::vector<std::string> ids;
  for (const auto& record : changed) ids.push_back(record.id);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    std::vector<store::OutboxEvent> events;
    if (i + 1 == changed.size()) events.push_back(notifications_read_event(organisation_id, user_id, ids));
    auto written = people.put_notification(changed[i], events);
    if (!written) return fail(written.error());
  }
  return ids;
}

}  // namespace ruk::domain
