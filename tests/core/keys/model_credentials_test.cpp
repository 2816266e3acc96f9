#include "ruk/core/keys/model_credentials.hpp"

#include <gtest/gtest.h>

namespace ruk::keys {
namespace {

using K = ModelCredentialKind;

std::string reason_of(const Result<std::string, ValidationFailure>& r) { return r ? "" : r.error().reason; }

TEST(ModelCredentialValidation, Names) {
  EXPECT_EQ(*validate_credential_name("  team-key "), "team-key");
  EXPECT_EQ(*validate_credential_name(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(reason_of(validate_credential_name(std::string(65, 'a'))), "invalid_credential_name");
  EXPECT_EQ(reason_of(validate_credential_name("Team")), "invalid_credential_name");
  EXPECT_EQ(reason_of(validate_credential_name("-team")), "invalid_credential_name");
  EXPECT_EQ(reason_of(validate_credential_name("team-")), "invalid_credential_name");
  EXPECT_EQ(reason_of(validate_credential_name("   ")), "required");
}

TEST(ModelCredentialValidation, Secrets) {
  EXPECT_EQ(*validate_credential_secret(" 12345678 "), "12345678");
  EXPECT_EQ(reason_of(validate_credential_secret("1234567")), "invalid_secret");
  EXPECT_EQ(reason_of(validate_credential_secret("1234 5678")), "invalid_secret");
  EXPECT_EQ(reason_of(validate_credential_secret("1234\t5678")), "invalid_secret");
  EXPECT_EQ(reason_of(validate_credential_secret(std::string(4097, 'k'))), "invalid_secret");
  EXPECT_EQ(reason_of(validate_credential_secret(" \t ")), "required");
}

TEST(ModelCredentialValidation, AzureFieldsAndDeclaration) {
  struct Case {
    K kind;
    std::optional<std::string> resource;
    bool eu;
    std::string reason;  // empty: accepted
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {K::azure_openai_key, "My-Resource", true, "", "my-resource"},
      {K::azure_openai_key, "x", false, "invalid_azure_resource", std::nullopt},
      {K::azure_openai_key, "   ", false, "required", std::nullopt},
      {K::azure_openai_key, std::nullopt, false, "required", std::nullopt},
      {K::openai_api_key, "res", true, "azure_only", std::nullopt},
      {K::openai_api_key, "  ", false, "", std::nullopt},
      {K::anthropic_api_key, std::nullopt, true, "", std::nullopt},
      {K::gemini_api_key, std::nullopt, true, "eu_declaration_unsupported", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = validate_azure_fields(c.kind, c.resource, c.eu);
    if (c.reason.empty()) {
      ASSERT_TRUE(r.has_value()) << model_credential_kind_text(c.kind);
      EXPECT_EQ(r->azure_resource, c.stored);
      EXPECT_EQ(r->eu_data_zone, c.eu);
    } else {
      ASSERT_FALSE(r.has_value()) << model_credential_kind_text(c.kind);
      EXPECT_EQ(r.error().reason, c.reason);
    }
  }
}

TEST(ModelCredentialValidation, SpaceGrants) {
  const std::set<std::string> imports = {"s1", "s2"};
  const std::vector<std::string> twice = {"s1", "s2", "s1"};
  EXPECT_EQ(*validate_space_grants(imports, twice, {}), (std::vector<std::string>{"s1", "s2"}));
  const std::vector<std::string> with_old = {"gone", "s2"};
  const std::vector<std::string> previous = {"gone"};
  EXPECT_EQ(*validate_space_grants(imports, with_old, previous), (std::vector<std::string>{"s2"}));
  auto refused = validate_space_grants(imports, with_old, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "space gone isn't one of the organisation's import spaces");
  EXPECT_EQ(refused.error().field, "workspace_ids");
}

TEST(ModelCredentialSealing, OpensOnlyForItsOwnContext) {
  const auto system = *vault::AesGcmKey::from_bytes(std::string(32, 'm'));
  ModelCredentialRecord record;
  record.organisation_id = "org";
  record.id = "cred";
  record.kind = K::anthropic_api_key;
  const std::string context = model_credential_context("org", "cred", K::anthropic_api_key);
  EXPECT_EQ(context, "ruk model credential:org:cred:anthropic_api_key");
  auto sealed = seal_model_credential_key(system, context, "sk-provider-key");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->wrapped_data_key.size(), 80U);
  record.wrapped_data_key = sealed->wrapped_data_key;
  record.sealed_key = sealed->sealed_key;
  EXPECT_EQ(*open_model_credential_key(system, record), "sk-provider-key");
  record.kind = K::openai_api_key;  // another kind: another context
  EXPECT_FALSE(open_model_credential_key(system, record).has_value());
  EXPECT_EQ(last4("sk-provider-key"), "-key");
}

TEST(ModelCredentialVersion, StrictlyIncreases) {
  const Instant stored = Instant::from_unix_millis(1'000);
  EXPECT_EQ(next_model_credential_version(Instant::from_unix_millis(1'000), stored), Instant::from_unix_millis(1'001));
  EXPECT_EQ(next_model_credential_version(Instant::from_unix_millis(900), stored), Instant::from_unix_millis(1'001));
  EXPECT_EQ(next_model_credential_version(Instant::from_unix_nanos(5'000'400'000), stored),
            Instant::from_unix_millis(5'000));
}

}  // namespace
}  // namespace ruk::keys
