#include "ruk/core/keys/ai_settings.hpp"

#include <gtest/gtest.h>

namespace ruk::keys {
namespace {

// A small stand-in for the model catalogue: families by prefix, unknown ids are Anthropic.
AiProvider catalogue(std::string_view id) {
  if (id.starts_with("mistral")) return AiProvider::mistral;
  if (id.starts_with("gpt")) return AiProvider::openai;
  if (id.starts_with("gemini")) return AiProvider::google;
  if (id.starts_with("deepseek")) return AiProvider::deepseek;
  return AiProvider::anthropic;
}

AiSettingsConfig config(std::vector<std::string> models) {
  return AiSettingsConfig{std::move(models), false, false, catalogue};
}

const Instant kNow = Instant::from_unix_nanos(1'700'000'000'123'456'789);

TEST(AiSettingsView, DefaultsFollowTheInstallation) {
  const auto cfg = config({"claude-sonnet-5-5-eu", "claude-sonnet-5-5", "mistral-large-latest"});
  const AiSettings view = ai_settings_view(cfg, std::nullopt);
  EXPECT_TRUE(view.eu_only);
  EXPECT_TRUE(view.eu_available);
  EXPECT_EQ(view.providers, (std::vector<AiProviderSetting>{{AiProvider::anthropic, true}, {AiProvider::mistral, true}}));
  EXPECT_FALSE(view.updated_at.has_value());
  EXPECT_EQ(effective_from_view(cfg, view).allowed_models, (std::vector<std::string>{"claude-sonnet-5-5-eu"}));

  const AiSettings mistral_eu = ai_settings_view(config({"claude-x", "mistral-small-eu"}), std::nullopt);
  EXPECT_TRUE(mistral_eu.eu_available);
  EXPECT_FALSE(mistral_eu.eu_only);
  EXPECT_TRUE(ai_settings_view(config({"unknown-model-eu"}), std::nullopt).eu_only);

  auto with_switches = config({"claude-x"});
  with_switches.offers_openai = true;
  with_switches.offers_google = true;
  const AiSettings switched = ai_settings_view(with_switches, std::nullopt);
  EXPECT_EQ(switched.providers, (std::vector<AiProviderSetting>{{AiProvider::anthropic, true},
                                                                 {AiProvider::google, false},
                                                                 {AiProvider::openai, false}}));
}

TEST(AiSettingsView, RecordChoicesAndAnthropicStaysOn) {
  const auto cfg = config({"claude-x-eu", "claude-x", "mistral-m-eu", "mistral-m"});
  AiSettingsRecord record;
  record.eu_only = true;
  record.providers = {{AiProvider::anthropic, false}, {AiProvider::mistral, false}};
  record.updated_at = Instant::from_unix_millis(5);
  const AiSettings view = ai_settings_view(cfg, record);
  EXPECT_EQ(view.providers, (std::vector<AiProviderSetting>{{AiProvider::anthropic, true}, {AiProvider::mistral, false}}));
  const EffectiveAiSettings eff = effective_from_view(cfg, view);
  EXPECT_EQ(eff.allowed_models, (std::vector<std::string>{"claude-x-eu"}));
  EXPECT_EQ(eff.disallowed_providers, (std::vector<AiProvider>{AiProvider::mistral}));
  EXPECT_EQ(effective_from_view(cfg, std::nullopt).allowed_models.size(), 4U);
}

TEST(AiSettingsChangePlan, Validation) {
  const auto no_eu = config({"claude-x", "mistral-m"});
  UpdateAiSettings turn_on{true, {}};
  auto refused = plan_ai_settings_change(no_eu, std::nullopt, turn_on, "u1", kNow);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().reason, "no_eu_models");

  UpdateAiSettings deepseek{std::nullopt, {{AiProvider::deepseek, true}}};
  auto not_offered = plan_ai_settings_change(no_eu, std::nullopt, deepseek, "u1", kNow);
  ASSERT_FALSE(not_offered.has_value());
  EXPECT_EQ(not_offered.error().reason, "provider_not_offered");
  EXPECT_EQ(not_offered.error().message, "this installation doesn't offer DeepSeek's models");

  UpdateAiSettings anthropic_off{std::nullopt, {{AiProvider::anthropic, false}}};
  EXPECT_EQ(plan_ai_settings_change(no_eu, std::nullopt, anthropic_off, "u1", kNow).error().reason,
            "assistant_provider");

  // Already on stays on without an EU variant.
  AiSettingsRecord on;
  on.eu_only = true;
  EXPECT_TRUE(plan_ai_settings_change(no_eu, on, turn_on, "u1", kNow).has_value());
}

TEST(AiSettingsChangePlan, WritesOnlyWhenTheViewChanges) {
  const auto cfg = config({"claude-x-eu", "claude-x", "mistral-m"});
  UpdateAiSettings same{std::nullopt, {{AiProvider::mistral, true}}};
  auto unchanged = plan_ai_settings_change(cfg, std::nullopt, same, "u1", kNow);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_FALSE(unchanged->new_record.has_value());
  EXPECT_FALSE(unchanged->view.updated_at.has_value());

  UpdateAiSettings off{std::nullopt, {{AiProvider::mistral, true}, {AiProvider::mistral, false}}};
  auto changed = plan_ai_settings_change(cfg, std::nullopt, off, "u1", kNow);
  ASSERT_TRUE(changed.has_value());
  ASSERT_TRUE(changed->new_record.has_value());
  EXPECT_TRUE(changed->new_record->eu_only);  // the default it found is written down
  EXPECT_EQ(changed->new_record->updated_by, "u1");
  EXPECT_EQ(changed->new_record->updated_at, kNow.truncated_to_millis());
  EXPECT_EQ(changed->view.updated_at, kNow.truncated_to_millis());
  EXPECT_EQ(enabled_provider_names(changed->view.providers), (std::vector<std::string>{"anthropic"}));
  EXPECT_EQ(enabled_provider_names(changed->previous.providers), (std::vector<std::string>{"anthropic", "mistral"}));
}

}  // namespace
}  // namespace ruk::keys
