// Creating, changing, deleting and listing an organisation's model credentials against the
// store, each change stored with its one event; and the lookup an agent turn makes for the
// credential its configuration names. Safe from any thread; no lock is held across calls.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/model_credentials.hpp"
#include "ruk/core/store/model_credential_store.hpp"

namespace ruk::keys {

// The organisation's import spaces, by space id (the package store's listing).
using ImportSpaceLister = std::function<store::StoreResult<std::set<std::string>>(const std::string& organisation_id)>;

struct ModelCredentialDeps {
  store::ModelCredentialStore& store;
  ImportSpaceLister import_spaces;
  const vault::AesGcmKey& system_cipher;
  // Where the times of changes come from.
  const Clock& clock = system_clock();
};

enum class CredentialRefusal { not_found, name_taken, limit_reached, stale };

using CredentialError = std::variant<ValidationFailure, CredentialRefusal, store::StoreError, vault::VaultError>;

struct CreateModelCredential {
  std::string name;
  ModelCredentialKind kind = ModelCredentialKind::anthropic_api_key;
  std::string secret;
  std::optional<std::string> azure_resource;
  bool eu_data_zone = false;
  std::vector<std::string> workspace_ids;
};

struct UpdateModelCredential {
  std::optional<std::string> secret;  // absent or null keeps the key
  std::optional<std::string> azure_resource;
  bool eu_data_zone = false;
  std::vector<std::string> workspace_ids;
};

// Sorted by name in byte order.
[[nodiscard]] Result<std::vector<ModelCredentialRecord>, store::StoreError> list_model_credentials_by_name(
    store::ModelCredentialStore& store, const std::string& organisation_id);

[[nodiscard]] Result<ModelCredentialRecord, CredentialError> create_model_credential(
    const ModelCredentialDeps& deps, std::string_view actor_user_id, const std::string& organisation_id,
    const CreateModelCredential& request);

[[nodiscard]] Result<ModelCredentialRecord, CredentialError> update_model_credential(
    const ModelCredentialDeps& deps, std::string_view actor_user_id, const std::string& organisation_id,
    const std::string& credential_id, const UpdateModelCredential& request);

[[nodiscard]] Result<void, CredentialError> delete_model_credential(const ModelCredentialDeps& deps,
                                                                   std::string_view actor_user_id,
                                                                   const std::string& organisation_id,
                                                                   const std::string& credential_id);

// The credential named `name` when it is granted to `import_space_id` while that space is still
// an import space; none otherwise (always none in the Local organisation).
[[nodiscard]] Result<std::optional<ModelCredentialRecord>, store::StoreError> find_agent_model_credential(
    const ModelCredentialDeps& deps, bool local_organisation, const std::string& organisation_id,
    const std::string& name, const std::string& import_space_id);

enum class CredentialState { ready, outside_eu, not_granted, wrong_provider };
[[nodiscard]] std::string_view credential_state_text(CredentialState state);
[[nodiscard]] CredentialState credential_state(const std::optional<ModelCredentialRecord>& credential,
                                               bool agent_provider_is_anthropic);
// The message of the refusal of an agent whose credential can't be used (state not ready).
[[nodiscard]] std::string agent_unavailable_message(std::string_view credential_name, CredentialState state);

}  // namespace ruk::keys
