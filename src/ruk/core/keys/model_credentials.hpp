// Organisations' own model-provider keys: the validation shared by creation and change, the
// two-layer sealing of the key (a per-credential data key under the system cipher, the key under
// that data key) and the view. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/validation_failure.hpp"
#include "ruk/core/store/model_credential_store.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/vault_error.hpp"

namespace ruk::keys {

using store::ModelCredentialKind;
using store::ModelCredentialRecord;

inline constexpr std::size_t kMaxModelCredentials = 100;

[[nodiscard]] std::string_view model_credential_kind_text(ModelCredentialKind kind);
[[nodiscard]] std::optional<ModelCredentialKind> model_credential_kind_from_text(std::string_view text);

[[nodiscard]] Result<std::string, ValidationFailure> validate_credential_name(std::string_view name);
[[nodiscard]] Result<std::string, ValidationFailure> validate_credential_secret(std::string_view secret);

struct AzureFields {
  std::optional<std::string> azure_resource;  // lower case; only for azure_openai_key
  bool eu_data_zone = false;
};
[[nodiscard]] Result<AzureFields, ValidationFailure> validate_azure_fields(
    ModelCredentialKind kind, const std::optional<std::string>& azure_resource, bool eu_data_zone);

// Keeps requested ids that are import spaces (first occurrence), silently drops ids that are no
// longer import spaces but were granted before, refuses any other id.
[[nodiscard]] Result<std::vector<std::string>, ValidationFailure> validate_space_grants(
    const std::set<std::string>& import_spaces, std::span<const std::string> requested,
    std::span<const std::string> previous);

// "ruk model credential:<organisation>:<credential>:<kind>": the associated data of both seals.
[[nodiscard]] std::string model_credential_context(std::string_view organisation_id,
                                                   std::string_view credential_id, ModelCredentialKind kind);

struct SealedCredentialKey {
  std::string wrapped_data_key;
  std::string sealed_key;
};
[[nodiscard]] Result<SealedCredentialKey, vault::VaultError> seal_model_credential_key(
    const vault::AesGcmKey& system_cipher, std::string_view context, std::string_view key);
// The provider key of a stored credential, opened where it is used.
[[nodiscard]] Result<std::string, vault::VaultError> open_model_credential_key(
    const vault::AesGcmKey& system_cipher, const ModelCredentialRecord& record);

[[nodiscard]] std::string last4(std::string_view key);

// A change's version: later than both now and the stored version, by at least one millisecond.
[[nodiscard]] Instant next_model_credential_version(Instant now, Instant stored_updated_at);

}  // namespace ruk::keys
