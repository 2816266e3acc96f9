#include "ruk/core/keys/identity_activity.hpp"

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/keys/service_identities.hpp"

namespace ruk::keys {

ServiceIdentityActivity activity_entry(const store::AuditRecord& record) {
  ServiceIdentityActivity a;
  a.event_id = record.event_id;
  a.occurred_at = record.occurred_at;
  a.event = activity_event_name(record.subject);
  if (record.api_key_id && !record.api_key_id->empty()) {
    a.api_key_id = record.api_key_id;
  } else if (!record.envelope.empty()) {
    auto envelope = events::decode_event_envelope(std::string_view(record.envelope));
    if (envelope && !envelope->api_key_id.empty()) a.api_key_id = envelope->api_key_id;
  }
  a.workspace_id = record.workspace_id;
  a.target_type = record.target_type;
  a.target_id = record.target_id;
  return a;
}

}  // namespace ruk::keys
