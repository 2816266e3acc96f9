// An organisation's own model-provider key, stored only sealed. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ModelCredentialKind {
  gemini_api_key,
  vertex_api_key,
  openai_api_key,
  azure_openai_key,
  mistral_api_key,
  anthropic_api_key,
};
RUK_STORE_ENUM_WORDS(ModelCredentialKind, std::string_view("gemini_api_key"), std::string_view("vertex_api_key"),
                     std::string_view("openai_api_key"), std::string_view("azure_openai_key"),
                     std::string_view("mistral_api_key"), std::string_view("anthropic_api_key"));

struct ModelCredentialRecord {
  std::string id;
  std::string organisation_id;
  std::string name;  // unique within the organisation; never changes
  ModelCredentialKind kind = ModelCredentialKind::anthropic_api_key;
  std::vector<std::string> workspace_ids;
  std::string last4;
  std::string wrapped_data_key;  // the credential's data key sealed under the system cipher
  std::string sealed_key;        // the provider key sealed under that data key
  std::string created_by;
  std::optional<std::string> azure_resource;
  std::optional<std::string> rotated_by;
  Instant created_at;
  Instant updated_at;  // the version compared by updates and deletions
  std::optional<Instant> rotated_at;
  bool eu_data_zone = false;
  friend bool operator==(const ModelCredentialRecord&, const ModelCredentialRecord&) = default;
};

}  // namespace ruk::store
