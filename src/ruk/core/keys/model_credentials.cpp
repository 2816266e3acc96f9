#include "ruk/core/keys/model_credentials.hpp"

#include <algorithm>

#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::keys {
namespace {

ValidationFailure failure(std::string field, std::string reason, std::string message) {
  return {std::move(field), std::move(reason), std::move(message), std::nullopt, std::nullopt};
}

// 1..max bytes of a-z, 0-9 and '-', not starting or ending with '-'.
bool is_slug(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max || s.front() == '-' || s.back() == '-') return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::string_view model_credential_kind_text(ModelCredentialKind kind) { return store::to_text(kind); }

std::optional<ModelCredentialKind> model_credential_kind_from_text(std::string_view text) {
  return store::enum_from_text<ModelCredentialKind>(text);
}

Result<std::string, ValidationFailure> validate_credential_name(std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  if (trimmed.empty()) return fail(failure("name", "required", "name must not be empty"));
  if (!is_slug(trimmed, 1, 64)) {
    return fail(failure("name", "invalid_credential_name",
                        "name must be 1-64 lowercase letters, digits or '-', not starting or ending with '-'"));
  }
  return std::string(trimmed);
}

Result<std::string, ValidationFailure> validate_credential_secret(std::string_view secret) {
  const std::string_view trimmed = trim_unicode_whitespace(secret);
  if (trimmed.empty()) return fail(failure("secret", "required", "secret must not be empty"));
  const bool visible = std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x21 && b <= 0x7E;
  });
  if (trimmed.size() < 8 || trimmed.size() > 4096 || !visible) {
    return fail(failure("secret", "invalid_secret",
                        "secret must be 8-4096 visible ASCII characters without spaces"));
  }
  return std::string(trimmed);
}

Result<AzureFields, ValidationFailure> validate_azure_fields(ModelCredentialKind kind,
                                                             const std::optional<std::string>& azure_resource,
                                                             bool eu_data_zone) {
  std::string resource;
  if (azure_resource) resource = std::string(trim_unicode_whitespace(*azure_resource));
  const bool azure = kind == ModelCredentialKind::azure_openai_key;
  if (!resource.empty() && !azure) {
    return fail(failure("azure_resource", "azure_only", "azure_resource is only for azure_openai_key"));
  }
  if (eu_data_zone && !azure && kind != ModelCredentialKind::anthropic_api_key) {
    return fail(failure("eu_data_zone", "eu_declaration_unsupported",
                        "eu_data_zone is only for azure_openai_key and anthropic_api_key"));
  }
  AzureFields out;
  out.eu_data_zone = eu_data_zone;
  if (!azure) return out;
  if (resource.empty()) {
    return fail(failure("azure_resource", "required", "azure_resource is required for azure_openai_key"));
  }
  for (char& c : resource) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!is_slug(resource, 2, 64)) {
    return fail(failure("azure_resource", "invalid_azure_resource",
                        "azure_resource must be the Azure OpenAI resource's name: 2-64 letters, digits or '-', "
                        "not starting or ending with '-'"));
  }
  out.azure_resource = std::move(resource);
  return out;
}

Result<std::vector<std::string>, ValidationFailure> validate_space_grants(
    const std::set<std::string>& import_spaces, std::span<const std::string> requested,
    std::span<const std::string> previous) {
  std::vector<std::string> kept;
  for (const std::string& id : requested) {
    if (import_spaces.contains(id)) {
      if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    } else if (std::find(previous.begin(), previous.end(), id) == previous.end()) {
      return fail(failure("workspace_ids", "not_an_import_workspace",
                          "space " + id + " isn't one of the organisation's import spaces"));
    }
  }
  return kept;
}

std::string model_credential_context(std::string_view organisation_id, std::string_view credential_id,
                                     ModelCredentialKind kind) {
  std::string out = "ruk model credential:";
  out.append(organisation_id).append(":").append(credential_id).append(":");
  out.append(model_credential_kind_text(kind));
  return out;
}

Result<SealedCredentialKey, vault::VaultError> seal_model_credential_key(const vault::AesGcmKey& system_cipher,
                                                                         std::string_view context,
                                                                         std::string_view key) {
  const auto raw = ruk::random_bytes_32();
  const std::string data_key(raw.begin(), raw.end());
  auto cipher = vault::AesGcmKey::from_bytes(data_key);
  if (!cipher) return fail(vault::VaultError{"encryption failed", std::nullopt});
  SealedCredentialKey sealed;
  sealed.wrapped_data_key = RUK_TRY(vault::seal_secret(system_cipher, data_key, context));
  sealed.sealed_key = RUK_TRY(vault::seal_secret(*cipher, key, context));
  return sealed;
}

Result<std::string, vault::VaultError> open_model_credential_key(const vault::AesGcmKey& system_cipher,
                                                                 const ModelCredentialRecord& record) {
  const std::string context = model_credential_context(record.organisation_id, record.id, record.kind);
  const std::string data_key = RUK_TRY(vault::open_sealed_value(system_cipher, record.wrapped_data_key, context));
  auto cipher = vault::AesGcmKey::from_bytes(data_key);
  if (!cipher) return fail(vault::VaultError{"a data key must be 32 bytes", std::nullopt});
  return vault::open_sealed_value(*cipher, record.sealed_key, context);
}

std::string last4(std::string_view key) {
  return std::string(key.size() <= 4 ? key : key.substr(key.size() - 4));
}

Instant next_model_credential_version(Instant now, Instant stored_updated_at) {
  const Instant floor = stored_updated_at.plus(std::chrono::milliseconds(1));
  const Instant current = now.truncated_to_millis();
  return current > floor ? current : floor;
}

}  // namespace ruk::keys
