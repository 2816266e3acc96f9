#include "ruk/core/keys/key_authentication.hpp"

#include "ruk/base/tokens.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/events/client_network.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::keys {

std::string_view key_rejection_message(KeyRejection rejection) {
  switch (rejection) {
    case KeyRejection::malformed: return "this API key is malformed";
    case KeyRejection::not_valid: return "this API key is not valid";
    case KeyRejection::expired: return "this API key has expired";
    case KeyRejection::identity_disabled: return "this API key's service identity is disabled";
  }
  return "this API key is not valid";
}

Result<store::ApiKeyRecord, KeyAuthError> verify_api_key(store::ServiceIdentityStore& store,
                                                        std::string_view key_text, Instant now,
                                                        const RetryClock& retry) {
  const ApiKeyText parsed = check_api_key_text(key_text);
  if (parsed.kind != ApiKeyTextKind::well_formed) return fail(KeyAuthError(KeyRejection::malformed));
  const std::string id(parsed.id);
  auto found = store::read_with_transient_retry([&] { return store.find_key_by_hash(id); }, retry);
  if (!found) return fail(KeyAuthError(std::move(found).error()));
  if (!*found) return fail(KeyAuthError(KeyRejection::not_valid));
  store::ApiKeyRecord record = std::move(**found);
  if (!constant_time_eq(api_key_hash(key_text), record.key_hash)) return fail(KeyAuthError(KeyRejection::not_valid));
  if (api_key_expired(record, now)) return fail(KeyAuthError(KeyRejection::expired));
  return record;
}

Result<store::ServiceIdentityRecord, IdentityLookupError> load_active_identity(store::ServiceIdentityStore& store,
                                                                              const std::string& organisation_id,
                                                                              const std::string& identity_id,
                                                                              const RetryClock& retry) {
  auto found = store::read_with_transient_retry([&] { return store.get_service_identity(organisation_id, identity_id); }, retry);
  if (!found) return fail(IdentityLookupError(std::move(found).error()));
  if (!*found) return fail(IdentityLookupError(IdentityRejection::missing));
  if ((*found)->status != store::ServiceIdentityStatus::kActive) {
    return fail(IdentityLookupError(IdentityRejection::disabled));
  }
  return std::move(**found);
}

bool key_use_due(const store::ApiKeyRecord& key, Instant now) {
  return !key.last_used_at || now.since(*key.last_used_at) >= std::chrono::seconds(60);
}

void record_key_use(store::ServiceIdentityStore& store, const store::ApiKeyRecord& key,
                    const std::optional<std::string>& share_link_id, Instant now,
                    const std::optional<std::string>& client_address) {
  // The use is an event of the key acting, so it carries the key like the request's own events.
  events::ActorContextScope scope(events::EventActorContext{key.service_identity_id, key.id, std::nullopt, share_link_id});
  events::PayloadMessage<events::PayloadKind::api_key_used> m;
  m.set_api_key_id(key.id);
  m.set_service_identity_id(key.service_identity_id);
  const store::OutboxEvent event =
      events::build_event_envelope_at(key.service_identity_id, key.organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::api_key_used>(std::move(m)), now);
  std::optional<std::string> network;
  if (client_address) network = events::client_network(*client_address);
  (void)store.touch_key(key, now, network, std::span(&event, 1));
}

}  // namespace ruk::keys
