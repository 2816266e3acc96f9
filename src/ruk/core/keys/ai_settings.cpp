#include "ruk/core/keys/ai_settings.hpp"

#include <algorithm>
#include <array>

namespace ruk::keys {
namespace {

struct ProviderInfo {
  AiProvider provider;
  std::string_view text;
  std::string_view display;
  bool default_enabled;
};

constexpr std::array<ProviderInfo, 5> kProviders = {{
    {AiProvider::anthropic, "anthropic", "Anthropic", true},
    {AiProvider::google, "google", "Google", false},
    {AiProvider::mistral, "mistral", "Mistral", true},
    {AiProvider::openai, "openai", "OpenAI", false},
    {AiProvider::deepseek, "deepseek", "DeepSeek", false},
}};

const ProviderInfo& info(AiProvider p) {
  for (const ProviderInfo& i : kProviders) {
    if (i.provider == p) return i;
  }
  return kProviders[0];
}

bool contains(std::span<const AiProvider> list, AiProvider p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

bool default_eu_only(const AiSettingsConfig& config) {
  return std::any_of(config.models.begin(), config.models.end(), [&](const std::string& id) {
    return is_eu_variant(id) && config.provider_for_model(id) == AiProvider::anthropic;
  });
}

ValidationFailure provider_not_offered(AiProvider p) {
  return {"providers", "provider_not_offered",
          "this installation doesn't offer " + std::string(info(p).display) + "'s models", std::nullopt, std::nullopt};
}

}  // namespace

std::string_view ai_provider_text(AiProvider provider) { return info(provider).text; }
std::string_view ai_provider_display_name(AiProvider provider) { return info(provider).display; }

std::optional<AiProvider> ai_provider_from_text(std::string_view text) {
  for (const ProviderInfo& i : kProviders) {
    if (i.text == text) return i.provider;
  }
  return std::nullopt;
}

bool is_eu_variant(std::string_view model_id) {
  return model_id.size() >= 3 && model_id.ends_with("-eu");
}

AiSettings ai_settings_view(const AiSettingsConfig& config, const std::optional<AiSettingsRecord>& record) {
  AiSettings view;
  view.eu_only = record ? record->eu_only : default_eu_only(config);
  view.eu_available = std::any_of(config.models.begin(), config.models.end(),
                                  [](const std::string& id) { return is_eu_variant(id); });
  std::vector<AiProvider> offered;
  for (const std::string& id : config.models) {
    const AiProvider p = config.provider_for_model(id);
    if (!contains(offered, p)) offered.push_back(p);
  }
  if (config.offers_google && !contains(offered, AiProvider::google)) offered.push_back(AiProvider::google);
  if (config.offers_openai && !contains(offered, AiProvider::openai)) offered.push_back(AiProvider::openai);
  for (AiProvider p : offered) {
    bool enabled = info(p).default_enabled;
    if (p == AiProvider::anthropic) {
      enabled = true;
    } else if (record) {
      if (auto it = record->providers.find(p); it != record->providers.end()) enabled = it->second;
    }
    view.providers.push_back({p, enabled});
  }
  if (record) view.updated_at = record->updated_at;
  return view;
}

EffectiveAiSettings effective_from_view(const AiSettingsConfig& config, const std::optional<AiSettings>& view) {
  EffectiveAiSettings out;
  if (view) {
    out.eu_only = view->eu_only;
    for (const AiProviderSetting& s : view->providers) {
      if (!s.enabled) out.disallowed_providers.push_back(s.provider);
    }
  }
  for (const std::string& id : config.models) {
    if (out.eu_only && !is_eu_variant(id)) continue;
    if (contains(out.disallowed_providers, config.provider_for_model(id))) continue;
    out.allowed_models.push_back(id);
  }
  return out;
}

std::vector<std::string> enabled_provider_names(std::span<const AiProviderSetting> providers) {
  std::vector<std::string> names;
  for (const AiProviderSetting& s : providers) {
    if (s.enabled) names.emplace_back(ai_provider_text(s.provider));
  }
  return names;
}

Result<AiSettingsChange, ValidationFailure> plan_ai_settings_change(
    const AiSettingsConfig& config, const std::optional<AiSettingsRecord>& stored,
    const UpdateAiSettings& request, std::string_view actor_user_id, Instant now) {
  AiSettingsChange change;
  change.previous = ai_settings_view(config, stored);
  const AiSettings& current = change.previous;

  const bool eu_only = request.eu_only.value_or(current.eu_only);
  if (eu_only && !current.eu_only && !current.eu_available) {
    return fail(ValidationFailure{
        "eu_only", "no_eu_models",
        "this installation offers no EU model variants, so EU-only processing would leave no models",
        std::nullopt, std::nullopt});
  }

  AiSettingsRecord record;
  if (stored) record.providers = stored->providers;
  for (const AiProviderSetting& s : request.providers) {
    const bool offered = std::any_of(current.providers.begin(), current.providers.end(),
                                     [&](const AiProviderSetting& o) { return o.provider == s.provider; });
    if (!offered) return fail(provider_not_offered(s.provider));
    if (s.provider == AiProvider::anthropic && !s.enabled) {
      return fail(ValidationFailure{"providers", "assistant_provider",
                                    "Anthropic's models stay allowed: the built-in assistant runs on Claude",
                                    std::nullopt, std::nullopt});
    }
    record.providers.insert_or_assign(s.provider, s.provider == AiProvider::anthropic ? true : s.enabled);
  }
  record.updated_by = std::string(actor_user_id);
  record.updated_at = now.truncated_to_millis();
  record.eu_only = eu_only;

  AiSettings next = ai_settings_view(config, record);
  if (next.eu_only == current.eu_only && next.providers == current.providers) {
    change.view = current;
    return change;
  }
  change.view = std::move(next);
  change.new_record = std::move(record);
  return change;
}

}  // namespace ruk::keys
