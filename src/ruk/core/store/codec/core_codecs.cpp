// Bodies of the core tables: organisations, users, sessions, conversations, messages, run claims,
// jobs, the outbox, push subscriptions, notifications and login attempts. Each record lists its
// fields once beside its declaration; the record codec is instantiated for it here.
#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store {
namespace bj = boost::json;

std::string instant_text(Instant t) { return format_rfc3339(t, FractionDigits::kAuto); }

void json_read(json::FieldReader& reader, std::string_view key, const bj::value& value, AppApproval& out) {
  std::string text;
  if (reader.read(key, value, text)) {
    out = text == "workspace_admins" ? AppApproval::kWorkspaceAdmins : AppApproval::kOrgAdmins;
  }
}

RUK_STORE_DESCRIBED_BODY(OrganisationRecord);
RUK_STORE_DESCRIBED_BODY(UserRecord);
RUK_STORE_DESCRIBED_BODY(SessionRecord);
RUK_STORE_DESCRIBED_BODY(ConversationRecord);
RUK_STORE_DESCRIBED_BODY(StoredMessage);
RUK_STORE_DESCRIBED_BODY(StoredClaim);
RUK_STORE_DESCRIBED_BODY(OutboxEvent);
RUK_STORE_DESCRIBED_BODY(PushSubscriptionRecord);
RUK_STORE_DESCRIBED_BODY(NotificationRecord);

StoreResult<std::string> write_body(const JobRecord& job) {
  auto text = json::try_record_text(job);
  if (!text) return fail(StoreError::backend(std::move(text).error()));
  return std::move(*text);
}

template <>
StoreResult<JobRecord> read_body<JobRecord>(std::string_view text) {
  return codec::read_stored<JobRecord>(text);
}

// Hand-written: the body is a bare array of instants, not a record.
std::string write_attempts_body(const std::vector<Instant>& attempts) {
  bj::array a;
  a.reserve(attempts.size());
  for (Instant t : attempts) a.push_back(codec::time_value(t));
  return ruk::json::write(a);
}

StoreResult<std::vector<Instant>> read_attempts_body(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  if (!parsed->is_array()) return fail(StoreError::backend("invalid type: expected an array of date-times"));
  std::vector<Instant> out;
  for (const auto& item : parsed->get_array()) {
    std::optional<Instant> t;
    if (item.is_string()) t = parse_rfc3339(std::string_view(item.get_string().data(), item.get_string().size()));
    if (!t) return fail(StoreError::backend("invalid value: expected an RFC 3339 date-time"));
    out.push_back(*t);
  }
  return out;
}

}  // namespace ruk::store
