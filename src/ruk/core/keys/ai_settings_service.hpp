// Reading and changing an organisation's AI settings against the store, and the effective
// settings every model caller asks for. In the Local organisation there are no settings: reads
// answer none (every configured model allowed) without touching the store.
// Safe from any thread; each call is one or two store operations.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/ai_settings.hpp"
#include "ruk/core/store/ai_settings_store.hpp"

namespace ruk::keys {

struct AiSettingsSource {
  store::AiSettingsStore& store;
  const AiSettingsConfig& config;
  bool local_organisation = false;
  // Where the times of changes come from.
  const Clock& clock = system_clock();
};

[[nodiscard]] Result<std::optional<AiSettings>, store::StoreError> load_ai_settings_view(
    const AiSettingsSource& source, const std::string& organisation_id);

[[nodiscard]] Result<EffectiveAiSettings, store::StoreError> effective_ai_settings(const AiSettingsSource& source,
                                                                                  const std::string& organisation_id);

// Whether EU-only processing is on for the organisation, as model callers ask it: no settings
// (the Local organisation) means off, and a failed read counts as on.
[[nodiscard]] bool eu_only_processing(const AiSettingsSource& source, const std::string& organisation_id);

using AiSettingsUpdateError = std::variant<ValidationFailure, store::StoreError>;

// Stores the change with its "ai_settings.changed" event when the view changes; answers the view.
[[nodiscard]] Result<AiSettings, AiSettingsUpdateError> update_ai_settings(const AiSettingsSource& source,
                                                                          std::string_view actor_user_id,
                                                                          const std::string& organisation_id,
                                                                          const UpdateAiSettings& request);

}  // namespace ruk::keys
