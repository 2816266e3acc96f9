#include "ruk/core/keys/service_identity_service.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/log.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/text_checks.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::keys {
namespace {

using events::PayloadKind;

template <class T>
Result<T, KeysError> refuse(Refusal::Kind kind, std::string message) {
  return fail(KeysError(Refusal{kind, std::move(message), std::nullopt}));
}

template <class T>
Result<T, KeysError> store_failure(store::StoreError e) {
  return fail(KeysError(std::move(e)));
}

template <class T>
Result<T, KeysError> invalid(ValidationFailure f) {
  return fail(KeysError(std::move(f)));
}

template <PayloadKind K>
store::OutboxEvent event(std::string_view actor, const std::string& organisation_id, events::PayloadMessage<K> m,
                         Instant at) {
  return events::build_event_envelope_at(actor, organisation_id, std::nullopt, events::Payload::of<K>(std::move(m)), at);
}

Result<std::optional<Instant>, KeysError> expiry_in_future(const std::optional<Instant>& expires_at, Instant now) {
  if (!expires_at) return std::optional<Instant>();
  if (now >= *expires_at) {
    return invalid<std::optional<Instant>>(
        ValidationFailure{"expires_at", "not_in_future", "expires_at must be in the future", std::nullopt, std::nullopt});
  }
  return std::optional<Instant>(expires_at->truncated_to_millis());
}

}  // namespace

Result<ServiceIdentityRecord, KeysError> require_service_identity(store::ServiceIdentityStore& store,
                                                                 const std::string& organisation_id,
                                                                 const std::string& identity_id) {
  auto record = store.get_service_identity(organisation_id, identity_id);
  if (!record) return store_failure<ServiceIdentityRecord>(std::move(record).error());
  if (!*record || !is_visible_identity(**record)) {
    return refuse<ServiceIdentityRecord>(Refusal::Kind::kNotFound, "service identity not found");
  }
  return std::move(**record);
}

Result<ApiKeyRecord, KeysError> require_api_key(store::ServiceIdentityStore& store, const std::string& organisation_id,
                                               const std::string& identity_id, const std::string& key_id) {
  auto key = store.find_key_by_hash(key_id);
  if (!key) return store_failure<ApiKeyRecord>(std::move(key).error());
  if (!*key || (*key)->organisation_id != organisation_id || (*key)->service_identity_id != identity_id) {
    return refuse<ApiKeyRecord>(Refusal::Kind::kNotFound, "API key not found");
  }
  return std::move(**key);
}

Result<ServiceIdentityRecord, KeysError> create_service_identity(store::ServiceIdentityStore& store,
                                                                std::string_view actor_user_id,
                                                                const std::string& organisation_id,
                                                                std::string_view name,
                                                                const std::optional<std::string>& description,
                                                                const Clock& clock) {
  auto checked_name = validate_text_field("name", name, kMaxIdentityNameChars);
  if (!checked_name) return invalid<ServiceIdentityRecord>(checked_name.error());
  auto checked_description = normalise_description(description);
  if (!checked_description) return invalid<ServiceIdentityRecord>(checked_description.error());

  ServiceIdentityRecord r;
  r.organisation_id = organisation_id;
  r.id = new_uuid_v7_string();
  r.name = std::move(*checked_name);
  r.description = std::move(*checked_description);
  r.created_by = std::string(actor_user_id);
  const Instant now = clock.now();
  r.created_at = now.truncated_to_millis();
  r.updated_at = r.created_at;
  r.status = ServiceIdentityStatus::kActive;

  events::PayloadMessage<PayloadKind::service_identity_created> m;
  m.set_service_identity_id(r.id);
  const auto ev = event<PayloadKind::service_identity_created>(actor_user_id, organisation_id, std::move(m), now);
  auto stored = store.create_service_identity_within_limit(r, kMaxServiceIdentities, std::span(&ev, 1));
  if (!stored) return store_failure<ServiceIdentityRecord>(std::move(stored).error());
  if (!*stored) {
    return refuse<ServiceIdentityRecord>(Refusal::Kind::kServiceIdentityLimitReached,
                                         "an organisation can have at most 100 service identities");
  }
  return r;
}

Result<MintedApiKey, KeysError> create_api_key(store::ServiceIdentityStore& store, std::string_view actor_user_id,
                                              const ServiceIdentityRecord& identity, const CreateApiKey& request,
                                              const Clock& clock) {
  if (identity.workspace_id) {
    return refuse<MintedApiKey>(Refusal::Kind::kManagedIdentity, std::string(kManagedBySpaceMessage));
  }
  auto name = validate_text_field("name", request.name, kMaxIdentityNameChars);
  if (!name) return invalid<MintedApiKey>(name.error());
  auto scopes = validate_scopes(request.scopes);
  if (!scopes) return invalid<MintedApiKey>(scopes.error());
  const Instant now = clock.now();
  std::optional<Instant> expires_at = RUK_TRY(expiry_in_future(request.expires_at, now));

  MintedApiKey minted = mint_api_key(identity, {std::move(*name), std::string(actor_user_id), std::move(*scopes),
                                                expires_at, std::nullopt},
                                     now);
  events::PayloadMessage<PayloadKind::api_key_created> m;
  m.set_api_key_id(minted.record.id);
  m.set_service_identity_id(identity.id);
  for (const std::string& s : minted.record.scopes) m.add_scopes(s);
  if (expires_at) {
    const events::Timestamp t = events::timestamp_of(*expires_at);
    m.mutable_expires_at()->set_seconds(t.seconds);
    m.mutable_expires_at()->set_nanos(t.nanos);
  }
  const auto ev = event<PayloadKind::api_key_created>(actor_user_id, identity.organisation_id, std::move(m), now);
  // The cap is counted in the same store write as the insert.
  auto stored = store.put_key_within_limit(minted.record, kMaxKeysPerIdentity, std::span(&ev, 1));
  if (!stored) return store_failure<MintedApiKey>(std::move(stored).error());
  if (!*stored) {
    return refuse<MintedApiKey>(Refusal::Kind::kApiKeyLimitReached,
                                "a service identity can have at most 20 API keys; revoke one first");
  }
  return minted;
}

Result<MintedApiKey, KeysError> rotate_api_key(store::ServiceIdentityStore& store, std::string_view actor_user_id,
                                              const ServiceIdentityRecord& identity, const std::string& key_id,
                                              const RotateApiKey& request, const Clock& clock) {
  if (identity.workspace_id) {
    return refuse<MintedApiKey>(Refusal::Kind::kManagedIdentity, std::string(kManagedBySpaceMessage));
  }
  const std::uint64_t overlap = request.overlap_seconds.value_or(kDefaultOverlapSeconds);
  if (overlap > kMaxOverlapSeconds) {
    return invalid<MintedApiKey>(ValidationFailure{"overlap_seconds", "out_of_range",
                                                   "overlap_seconds must be between 0 and 604800",
                                                   static_cast<std::int64_t>(kMaxOverlapSeconds), 0});
  }
  std::optional<Instant> expires_at = RUK_TRY(expiry_in_future(request.expires_at, clock.now()));
  ApiKeyRecord old_key = RUK_TRY(require_api_key(store, identity.organisation_id, identity.id, key_id));
  const Instant now = clock.now().truncated_to_millis();
  if (api_key_expired(old_key, now)) {
    return refuse<MintedApiKey>(Refusal::Kind::kApiKeyExpired, "this key has expired; create a new one instead");
  }
  MintedApiKey minted = mint_api_key(identity, {old_key.name, std::string(actor_user_id), old_key.scopes, expires_at,
                                                old_key.id},
                                     now);
  old_key.expires_at = shortened_expiry(old_key, now, overlap);

  events::PayloadMessage<PayloadKind::api_key_rotated> m;
  m.set_api_key_id(minted.record.id);
  m.set_service_identity_id(identity.id);
  m.set_rotated_from(old_key.id);
  const events::Timestamp t = events::timestamp_of(*old_key.expires_at);
  m.mutable_previous_expires_at()->set_seconds(t.seconds);
  m.mutable_previous_expires_at()->set_nanos(t.nanos);
  const auto ev = event<PayloadKind::api_key_rotated>(actor_user_id, identity.organisation_id, std::move(m), now);
  // The old key is rewritten only while it still exists: a key revoked meanwhile stays revoked.
  auto stored = store.rotate_key(minted.record, old_key, std::span(&ev, 1));
  if (!stored) return store_failure<MintedApiKey>(std::move(stored).error());
  if (!*stored) return refuse<MintedApiKey>(Refusal::Kind::kNotFound, "API key not found");
  return minted;
}

Result<void, KeysError> revoke_api_key(store::ServiceIdentityStore& store, std::string_view actor_user_id,
                                      const std::string& organisation_id, const std::string& identity_id,
                                      const std::string& key_id, const Clock& clock) {
  ApiKeyRecord key = RUK_TRY(require_api_key(store, organisation_id, identity_id, key_id));
  const Instant now = clock.now();
  events::PayloadMessage<PayloadKind::api_key_revoked> m;
  m.set_api_key_id(key.id);
  m.set_service_identity_id(identity_id);
  const auto ev = event<PayloadKind::api_key_revoked>(actor_user_id, organisation_id, std::move(m), now);
  auto done = store.revoke_key(key, std::span(&ev, 1));
  if (!done) return store_failure<void>(std::move(done).error());
  return {};
}

Result<std::vector<ApiKeyRecord>, KeysError> list_api_keys(store::ServiceIdentityStore& store,
                                                          const std::string& organisation_id,
                                                          const std::string& identity_id) {
  RUK_CHECK(require_service_identity(store, organisation_id, identity_id));
  auto keys = store.list_keys(organisation_id, identity_id);
  if (!keys) return store_failure<std::vector<ApiKeyRecord>>(std::move(keys).error());
  sort_keys_newest_first(*keys);
  return std::move(*keys);
}

Result<ServiceIdentityRecord, KeysError> update_service_identity(
    store::ServiceIdentityStore& store, std::string_view actor_user_id, const std::string& organisation_id,
    const std::string& identity_id, const UpdateServiceIdentity& request,
    const std::function<void(const ServiceIdentityRecord&)>& on_disabled, const Clock& clock) {
  ServiceIdentityRecord before = RUK_TRY(require_service_identity(store, organisation_id, identity_id));
  const Instant now = clock.now();
  auto plan = plan_service_identity_update(before, request, now);
  if (!plan) {
    if (auto* v = std::get_if<ValidationFailure>(&plan.error())) return invalid<ServiceIdentityRecord>(*v);
    return refuse<ServiceIdentityRecord>(Refusal::Kind::kManagedIdentity,
                                         std::get<ManagedIdentityRefusal>(plan.error()).message);
  }
  if (plan->changed_fields.empty()) return before;
  events::PayloadMessage<PayloadKind::service_identity_updated> m;
  m.set_service_identity_id(identity_id);
  for (const std::string& f : plan->changed_fields) m.add_changed_fields(f);
  m.set_status(plan->after.status == ServiceIdentityStatus::kActive ? "active" : "disabled");
  const auto ev = event<PayloadKind::service_identity_updated>(actor_user_id, organisation_id, std::move(m), now);
  auto stored = store.update_service_identity(plan->after, std::span(&ev, 1));
  if (!stored) return store_failure<ServiceIdentityRecord>(std::move(stored).error());
  if (plan->disables && on_disabled) on_disabled(plan->after);
  return std::move(plan->after);
}

Result<void, KeysError> delete_service_identity(store::ServiceIdentityStore& store, std::string_view actor_user_id,
                                               const std::string& organisation_id, const std::string& identity_id,
                                               const DeletionHooks& hooks, const Clock& clock) {
  ServiceIdentityRecord identity = RUK_TRY(require_service_identity(store, organisation_id, identity_id));
  if (identity.share_link_id) {
    return refuse<void>(Refusal::Kind::kManagedIdentity, std::string(kManagedByAppLinkMessage));
  }
  if (identity.workspace_id && hooks.triggers_running_as) {
    auto count = hooks.triggers_running_as(identity);
    if (!count) return store_failure<void>(std::move(count).error());
    if (*count > 0) {
      return fail(KeysError(
          Refusal{Refusal::Kind::kIdentityInUse, "flow triggers run as this identity; deactivate them first", *count}));
    }
  }
  ServiceIdentityRecord marked = identity;
  marked.status = ServiceIdentityStatus::kDeleted;
  const Instant now = clock.now();
  marked.updated_at = now.truncated_to_millis();
  auto keys = store.list_keys(organisation_id, identity_id);
  if (!keys) return store_failure<void>(std::move(keys).error());
  auto removed = store.delete_service_identity(marked, *keys, {});
  if (!removed) return store_failure<void>(std::move(removed).error());
  // From here the identity is deleted for every reader and its keys are gone: the steps that
  // follow are completed as far as they go, and a failure among them is logged, not answered.
  if (hooks.cancel_work) hooks.cancel_work(identity);
  if (hooks.leave_spaces) {
    if (auto left = hooks.leave_spaces(identity, actor_user_id); !left) {
      spdlog::warn("service identity {} deleted, but leaving its spaces failed: {}", identity_id, left.error().message());
    }
  }
  events::PayloadMessage<PayloadKind::service_identity_deleted> m;
  m.set_service_identity_id(identity_id);
  const auto ev = event<PayloadKind::service_identity_deleted>(actor_user_id, organisation_id, std::move(m), now);
  auto tombstoned = store.delete_service_identity(identity_tombstone(marked, marked.updated_at), {}, std::span(&ev, 1));
  if (!tombstoned) {
    spdlog::warn("service identity {} deleted, but writing its tombstone failed: {}", identity_id,
                 tombstoned.error().message());
  }
  return {};
}

}  // namespace ruk::keys
