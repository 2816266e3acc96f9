#include "ruk/core/keys/model_credential_service.hpp"

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::keys {
namespace {

template <events::PayloadKind K>
store::OutboxEvent change_event(std::string_view actor, const ModelCredentialRecord& r, bool rotated, Instant at) {
  events::PayloadMessage<K> m;
  m.set_credential_id(r.id);
  m.set_name(r.name);
  m.set_kind(std::string(model_credential_kind_text(r.kind)));
  m.set_eu_data_zone(r.eu_data_zone);
  for (const std::string& w : r.workspace_ids) m.add_workspace_ids(w);
  m.set_rotated(rotated);
  return events::build_event_envelope_at(actor, r.organisation_id, std::nullopt, events::Payload::of<K>(std::move(m)),
                                         at);
}

template <class T>
Result<T, CredentialError> store_error(store::StoreError e) {
  return fail(CredentialError(std::move(e)));
}

}  // namespace

Result<std::vector<ModelCredentialRecord>, store::StoreError> list_model_credentials_by_name(
    store::ModelCredentialStore& store, const std::string& organisation_id) {
  std::vector<ModelCredentialRecord> records = RUK_TRY(store.list_model_credentials(organisation_id));
  std::sort(records.begin(), records.end(),
            [](const ModelCredentialRecord& a, const ModelCredentialRecord& b) { return a.name < b.name; });
  return records;
}

Result<ModelCredentialRecord, CredentialError> create_model_credential(const ModelCredentialDeps& deps,
                                                                       std::string_view actor_user_id,
                                                                       const std::string& organisation_id,
                                                                       const CreateModelCredential& request) {
  auto name = validate_credential_name(request.name);
  if (!name) return fail(CredentialError(name.error()));
  auto secret = validate_credential_secret(request.secret);
  if (!secret) return fail(CredentialError(secret.error()));
  auto azure = validate_azure_fields(request.kind, request.azure_resource, request.eu_data_zone);
  if (!azure) return fail(CredentialError(azure.error()));

  auto count = deps.store.model_credential_count(organisation_id);
  auto imports = deps.import_spaces(organisation_id);
  if (!imports) return store_error<ModelCredentialRecord>(std::move(imports).error());
  auto grants = validate_space_grants(*imports, request.workspace_ids, {});
  if (!grants) return fail(CredentialError(grants.error()));
  if (!count) return store_error<ModelCredentialRecord>(std::move(count).error());
  if (*count >= kMaxModelCredentials) return fail(CredentialError(CredentialRefusal::limit_reached));

  ModelCredentialRecord r;
  r.id = new_uuid_v7_string();
  r.organisation_id = organisation_id;
  r.name = std::move(*name);
  r.kind = request.kind;
  r.workspace_ids = std::move(*grants);
  r.azure_resource = std::move(azure->azure_resource);
  r.eu_data_zone = azure->eu_data_zone;
  r.last4 = last4(*secret);
  r.created_by = std::string(actor_user_id);
  const Instant now = deps.clock.now();
  r.created_at = now.truncated_to_millis();
  r.updated_at = r.created_at;
  auto sealed = seal_model_credential_key(deps.system_cipher, model_credential_context(organisation_id, r.id, r.kind),
                                          *secret);
  if (!sealed) return fail(CredentialError(sealed.error()));
  r.wrapped_data_key = std::move(sealed->wrapped_data_key);
  r.sealed_key = std::move(sealed->sealed_key);

  const store::OutboxEvent event = change_event<events::PayloadKind::model_credential_created>(actor_user_id, r, false, now);
  // The cap is counted again inside the store write, so concurrent creations cannot pass it.
  auto outcome = deps.store.put_model_credential(r, kMaxModelCredentials, std::span(&event, 1));
  if (!outcome) return store_error<ModelCredentialRecord>(std::move(outcome).error());
  switch (*outcome) {
    case store::PutModelCredentialOutcome::inserted: return r;
    case store::PutModelCredentialOutcome::name_taken: return fail(CredentialError(CredentialRefusal::name_taken));
    case store::PutModelCredentialOutcome::limit_reached:
      return fail(CredentialError(CredentialRefusal::limit_reached));
  }
  return r;
}

Result<ModelCredentialRecord, CredentialError> update_model_credential(const ModelCredentialDeps& deps,
                                                                       std::string_view actor_user_id,
                                                                       const std::string& organisation_id,
                                                                       const std::string& credential_id,
                                                                       const UpdateModelCredential& request) {
  auto stored = deps.store.get_model_credential(organisation_id, credential_id);
  if (!stored) return store_error<ModelCredentialRecord>(std::move(stored).error());
  if (!*stored) return fail(CredentialError(CredentialRefusal::not_found));
  const ModelCredentialRecord& before = **stored;

  std::optional<std::string> secret;
  if (request.secret) {
    auto checked = validate_credential_secret(*request.secret);
    if (!checked) return fail(CredentialError(checked.error()));
    secret = std::move(*checked);
  }
  auto azure = validate_azure_fields(before.kind, request.azure_resource, request.eu_data_zone);
  if (!azure) return fail(CredentialError(azure.error()));
  auto imports = deps.import_spaces(organisation_id);
  if (!imports) return store_error<ModelCredentialRecord>(std::move(imports).error());
  auto grants = validate_space_grants(*imports, request.workspace_ids, before.workspace_ids);
  if (!grants) return fail(CredentialError(grants.error()));

  ModelCredentialRecord r = before;
  const Instant now = deps.clock.now();
  r.updated_at = next_model_credential_version(now, before.updated_at);
  r.azure_resource = std::move(azure->azure_resource);
  r.eu_data_zone = azure->eu_data_zone;
  r.workspace_ids = std::move(*grants);
  if (secret) {
    auto sealed = seal_model_credential_key(deps.system_cipher,
                                            model_credential_context(organisation_id, r.id, r.kind), *secret);
    if (!sealed) return fail(CredentialError(sealed.error()));
    r.last4 = last4(*secret);
    r.wrapped_data_key = std::move(sealed->wrapped_data_key);
    r.sealed_key = std::move(sealed->sealed_key);
    r.rotated_at = r.updated_at;
    r.rotated_by = std::string(actor_user_id);
  }
  const store::OutboxEvent event =
      change_event<events::PayloadKind::model_credential_updated>(actor_user_id, r, secret.has_value(), now);
  auto outcome = deps.store.update_model_credential(r, before.updated_at, std::span(&event, 1));
  if (!outcome) return store_error<ModelCredentialRecord>(std::move(outcome).error());
  if (*outcome == store::ChangeModelCredentialOutcome::stale) return fail(CredentialError(CredentialRefusal::stale));
  return r;
}

Result<void, CredentialError> delete_model_credential(const ModelCredentialDeps& deps, std::string_view actor_user_id,
                                                      const std::string& organisation_id,
                                                      const std::string& credential_id) {
  auto stored = deps.store.get_model_credential(organisation_id, credential_id);
  if (!stored) return fail(CredentialError(std::move(stored).error()));
  if (!*stored) return fail(CredentialError(CredentialRefusal::not_found));
  const store::OutboxEvent event =
      change_event<events::PayloadKind::model_credential_deleted>(actor_user_id, **stored, false, deps.clock.now());
  auto outcome = deps.store.delete_model_credential(**stored, std::span(&event, 1));
  if (!outcome) return fail(CredentialError(std::move(outcome).error()));
  if (*outcome == store::ChangeModelCredentialOutcome::stale) return fail(CredentialError(CredentialRefusal::stale));
  return {};
}

Result<std::optional<ModelCredentialRecord>, store::StoreError> find_agent_model_credential(
    const ModelCredentialDeps& deps, bool local_organisation, const std::string& organisation_id,
    const std::string& name, const std::string& import_space_id) {
  if (local_organisation) return std::optional<ModelCredentialRecord>();
  auto found = deps.store.find_model_credential(organisation_id, name);
  auto imports = deps.import_spaces(organisation_id);
  if (!imports) return fail(std::move(imports).error());
  if (!found) return fail(std::move(found).error());
  if (!*found) return std::optional<ModelCredentialRecord>();
  const auto& grants = (*found)->workspace_ids;
  if (imports->contains(import_space_id) &&
      std::find(grants.begin(), grants.end(), import_space_id) != grants.end()) {
    return std::move(*found);
  }
  return std::optional<ModelCredentialRecord>();
}

std::string_view credential_state_text(CredentialState state) {
  switch (state) {
    case CredentialState::ready: return "ready";
    case CredentialState::outside_eu: return "outside_eu";
    case CredentialState::not_granted: return "not_granted";
    case CredentialState::wrong_provider: return "wrong_provider";
  }
  return "not_granted";
}

CredentialState credential_state(const std::optional<ModelCredentialRecord>& credential,
                                 bool agent_provider_is_anthropic) {
  if (!credential) return CredentialState::not_granted;
  if (credential->kind == ModelCredentialKind::anthropic_api_key && agent_provider_is_anthropic) {
    return credential->eu_data_zone ? CredentialState::ready : CredentialState::outside_eu;
  }
  return CredentialState::wrong_provider;
}

std::string agent_unavailable_message(std::string_view credential_name, CredentialState state) {
  std::string reason;
  switch (state) {
    case CredentialState::outside_eu:
      reason = "isn't declared as processing in the EU, which this model variant needs";
      break;
    case CredentialState::wrong_provider: reason = "isn't a key of this agent's model provider"; break;
    default: reason = "no longer exists or isn't granted to its import space"; break;
  }
  return "this agent runs on the organisation's model credential " + std::string(credential_name) + ", which " + reason;
}

}  // namespace ruk::keys
