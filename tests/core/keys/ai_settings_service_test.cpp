#include "ruk/core/keys/ai_settings_service.hpp"

#include <gtest/gtest.h>

#include "ruk/core/events/envelope.hpp"
#include "ruk/events/v1/access.pb.h"
#include "support/faulty_key_stores.hpp"

namespace ruk::keys {
namespace {

AiProvider catalogue(std::string_view id) {
  return id.starts_with("mistral") ? AiProvider::mistral : AiProvider::anthropic;
}

struct AiSettingsServiceTest : ::testing::Test {
  testing::FaultyKeyStores stores;
  AiSettingsConfig config{{"claude-x-eu", "claude-x", "mistral-m"}, false, false, catalogue};
  AiSettingsSource source{stores, config, false};
};

TEST_F(AiSettingsServiceTest, AChangeIsStoredWithOneEventAndARepeatWritesNothing) {
  const UpdateAiSettings off{false, {{AiProvider::mistral, false}}};
  auto view = update_ai_settings(source, "u1", "org", off);
  ASSERT_TRUE(view.has_value());
  EXPECT_FALSE(view->eu_only);
  ASSERT_EQ(stores.outbox().size(), 1U);
  const store::OutboxEvent event = stores.outbox()[0];
  EXPECT_EQ(event.subject, "ruk.events.v1.ai_settings.changed");
  auto envelope = events::decode_event_envelope(event.payload);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->actor_user_id, "u1");
  const auto* changed = envelope->payload->get<events::PayloadKind::ai_settings_changed>();
  ASSERT_NE(changed, nullptr);
  EXPECT_FALSE(changed->eu_only());
  EXPECT_TRUE(changed->previous_eu_only());
  EXPECT_EQ(changed->providers_size(), 1);
  EXPECT_EQ(changed->previous_providers_size(), 2);

  auto again = update_ai_settings(source, "u1", "org", off);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->updated_at, view->updated_at);
  EXPECT_EQ(stores.outbox().size(), 1U);

  const EffectiveAiSettings eff = *effective_ai_settings(source, "org");
  EXPECT_EQ(eff.allowed_models, (std::vector<std::string>{"claude-x-eu", "claude-x"}));
}

TEST_F(AiSettingsServiceTest, LocalOrganisationHasNoSettingsAndNoStoreReads) {
  stores.unavailable = true;
  AiSettingsSource local{stores, config, true};
  EXPECT_FALSE(load_ai_settings_view(local, "org")->has_value());
  EXPECT_EQ(effective_ai_settings(local, "org")->allowed_models.size(), 3U);
  EXPECT_FALSE(eu_only_processing(local, "org"));
  EXPECT_TRUE(eu_only_processing(source, "org"));  // a failed read counts as on
  auto failed = effective_ai_settings(source, "org");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is_transient());
}

TEST_F(AiSettingsServiceTest, RefusedChangeStoresNothing) {
  auto refused = update_ai_settings(source, "u1", "org", {std::nullopt, {{AiProvider::anthropic, false}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(std::get<ValidationFailure>(refused.error()).reason, "assistant_provider");
  EXPECT_TRUE(stores.outbox().empty());
  EXPECT_FALSE(stores.get_ai_settings("org")->has_value());
}

}  // namespace
}  // namespace ruk::keys
