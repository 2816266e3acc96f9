// One entry of an organisation's audit log. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

// How long an entry is kept after it is written; zero keeps it without expiry.
struct RetentionSpan {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  [[nodiscard]] bool is_zero() const { return secs == 0 && nanos == 0; }
  friend bool operator==(const RetentionSpan&, const RetentionSpan&) = default;
};
// Stored as {"secs", "nanos"}; whole seconds held in the nanoseconds are carried over on reading.
void json_read(json::FieldReader& reader, std::string_view key, const boost::json::value& value, RetentionSpan& out);
[[nodiscard]] boost::json::value json_write(const RetentionSpan& span);

struct AuditRecord {
  std::string organisation_id;
  Instant occurred_at;
  std::string event_id;
  std::string subject;
  std::string actor_type;  // "unspecified", "user", "agent", "api_key", ...; not checked
  std::optional<std::string> actor_user_id;
  std::optional<std::string> workspace_id;
  std::optional<std::string> conversation_id;
  std::string target_type;  // only the exact "user" means something to the store
  std::string target_id;
  std::string envelope;  // the encoded event envelope, as bytes; empty in listings
  RetentionSpan retention;
  // The API key the actor acted through (the envelope's api_key_id), kept apart from the
  // envelope so that listings, which empty the envelope, still show which key acted.
  std::optional<std::string> api_key_id;
  friend bool operator==(const AuditRecord&, const AuditRecord&) = default;
};
RUK_DESCRIBE_RECORD(AuditRecord, organisation_id, occurred_at, event_id, subject, actor_type, actor_user_id,
                    workspace_id, conversation_id, target_type, target_id, envelope, api_key_id, retention);
constexpr auto json_field_forms(const AuditRecord*) {
  return std::tuple{json::field(&AuditRecord::envelope, json::Shape::kBytes),
                    json::field(&AuditRecord::api_key_id, json::Presence::kOmitNone),
                    json::field(&AuditRecord::retention, json::Presence::kDefaultOrNull)};
}

}  // namespace ruk::store
