// An organisation's AI settings: EU-only processing and the model providers it allows, shown as
// a view that merges the stored choices with defaults derived from the installation's models,
// and the effective settings (allowed model ids) every model caller consults.
// Pure functions over their inputs; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/validation_failure.hpp"
#include "ruk/core/store/ai_settings_store.hpp"

namespace ruk::keys {

using store::AiProvider;
using store::AiSettingsRecord;

[[nodiscard]] std::string_view ai_provider_text(AiProvider provider);
[[nodiscard]] std::string_view ai_provider_display_name(AiProvider provider);
[[nodiscard]] std::optional<AiProvider> ai_provider_from_text(std::string_view text);

// The model catalogue's provider of a model id (a trailing "-eu" ignored; unknown ids: Anthropic).
using ProviderForModel = std::function<AiProvider(std::string_view model_id)>;

// What the installation's configuration contributes.
struct AiSettingsConfig {
  std::vector<std::string> models;  // the configured model ids, in order
  bool offers_google = false;       // either of the two Google switches
  bool offers_openai = false;       // either of the two OpenAI switches
  ProviderForModel provider_for_model;
};

// At least 3 characters and ending in "-eu".
[[nodiscard]] bool is_eu_variant(std::string_view model_id);

struct AiProviderSetting {
  AiProvider provider = AiProvider::anthropic;
  bool enabled = false;
  friend bool operator==(const AiProviderSetting&, const AiProviderSetting&) = default;
};

struct AiSettings {
  bool eu_only = false;
  bool eu_available = false;
  std::vector<AiProviderSetting> providers;  // offered providers, in offer order
  std::optional<Instant> updated_at;         // none while the defaults are in force
};

struct EffectiveAiSettings {
  std::vector<std::string> allowed_models;
  std::vector<AiProvider> disallowed_providers;
  bool eu_only = false;
};

[[nodiscard]] AiSettings ai_settings_view(const AiSettingsConfig& config,
                                          const std::optional<AiSettingsRecord>& record);

// Without a view (the Local organisation) every configured model is allowed.
[[nodiscard]] EffectiveAiSettings effective_from_view(const AiSettingsConfig& config,
                                                      const std::optional<AiSettings>& view);

[[nodiscard]] std::vector<std::string> enabled_provider_names(std::span<const AiProviderSetting> providers);

struct UpdateAiSettings {
  std::optional<bool> eu_only;
  std::vector<AiProviderSetting> providers;
};

// The outcome of a change: the view before, and when the view changes, the record to store and
// the view after. `new_record` is none when nothing would change (nothing is written).
struct AiSettingsChange {
  AiSettings previous;
  std::optional<AiSettingsRecord> new_record;
  AiSettings view;  // the answer: the new view, or the previous one when nothing changes
};

[[nodiscard]] Result<AiSettingsChange, ValidationFailure> plan_ai_settings_change(
    const AiSettingsConfig& config, const std::optional<AiSettingsRecord>& stored,
    const UpdateAiSettings& request, std::string_view actor_user_id, Instant now);

}  // namespace ruk::keys
