// The sign-in policy and the organisation's identity providers: the checks of what is typed, the
// lease and compare-and-swap that every change goes through, and the issuer's side, against both
// stores and a scripted identity provider.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "fake_issuer.hpp"
#include "ruk/core/domain/identity_providers.hpp"
#include "ruk/core/domain/login_policy.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "scripted_provider.hpp"

namespace ruk::domain::testing {
namespace {

using store::IdpKind;
using store::Role;

std::string refusal(const SpaceResult<OrganisationIdpConfig>& checked) {
  if (checked) return "ok";
  if (const auto* input = checked.error().as<InvalidInput>()) return input->reason;
  return checked.error().code();
}

TEST(AllowedDomains, AreNormalisedOrRefused) {
  EXPECT_EQ(normalise_allowed_domains({" @Example.ORG ", "example.org", "", "   ", "a-b.example.com"}).value(),
            (std::vector<std::string>{"example.org", "a-b.example.com"}));
  for (const auto* bad : {"localhost", "a..b", "example.org.", "ex_ample.org", "b\xc3\xbc" "cher.de"}) {
    EXPECT_EQ(normalise_allowed_domains({bad}).error().as<InvalidInput>()->reason, "not_a_domain") << bad;
  }
  const auto refused = normalise_allowed_domains({"ok.org", " EX_AMPLE.org", "also.bad"}).error();
  EXPECT_EQ(refused.message(), "\"ex_ample.org\" is not a domain");
  EXPECT_EQ(refused.as<InvalidInput>()->details, (std::vector<ErrorDetail>{{"value", std::string("ex_ample.org")}}));
  const std::string label(63, 'a');
  const std::string at_limit = label + "." + label + "." + label + "." + std::string(61, 'a');  // 253 bytes
  EXPECT_TRUE(normalise_allowed_domains({at_limit}));
  EXPECT_FALSE(normalise_allowed_domains({at_limit + "a"}));
}

TEST(IdentityProviderInput, ChecksEachKind) {
  store::UserRecord owner;
  owner.role = Role::kOwner;
  store::UserRecord admin;
  admin.role = Role::kAdmin;
  const Caller as_owner = DomainTest::caller_of(owner);
  const Caller as_admin = DomainTest::caller_of(admin);
  SpaceSettings settings;
  const auto oidc = [](std::string url, std::optional<std::vector<std::string>> scopes = {},
                       std::optional<std::string> secret = std::string("s")) {
    return IdentityProviderInput(OidcProviderInput{"Okta", std::move(url), "client", std::move(secret), std::move(scopes)});
  };
  const auto entra = [](std::string tenant) {
    return IdentityProviderInput(EntraProviderInput{"Entra", std::move(tenant), "client", std::string("s")});
  };
  struct Case {
    const char* name;
    IdentityProviderInput input;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"https issuer", oidc("https://id.example.com/"), "ok"},
      {"plain http elsewhere", oidc("http://id.example.com"), "not_https_url"},
      {"loopback without the development setting", oidc("http://127.0.0.1:8080/"), "not_https_url"},
      {"not a url", oidc("issuer"), "not_https_url"},
      {"ftp", oidc("ftp://id.example.com"), "not_https_url"},
      {"microsoft", oidc("https://login.microsoftonline.com/t/v2.0"), "use_entra_provider"},
      {"microsoft sub-domain in capitals", oidc("https://SUB.Login.Live.COM."), "use_entra_provider"},
      {"a host that merely ends like one", oidc("https://notlive.com"), "ok"},
      {"no secret for a new provider", oidc("https://id.example.com", {}, std::nullopt), "required"},
      {"tenant in braces, capitals", entra("{9B3A1C2D-0000-4000-8000-00000000000A}"), "ok"},
      {"tenant urn", entra("URN:uuid:9b3a1c2d-0000-4000-8000-00000000000a"), "ok"},
      {"tenant without hyphens", entra("9b3a1c2d000040008000000000000000a"), "tenant_not_guid"},
      {"common", entra("common"), "tenant_not_guid"},
      {"shared tenant in capitals", entra("9188040D-6C67-4C5B-B112-36A304B66DAD"), "tenant_shared"},
      {"saml without a descriptor", IdentityProviderInput(SamlProviderInput{"S", "<xml/>"}), "saml_metadata_invalid"},
      {"saml at the size limit",
       IdentityProviderInput(SamlProviderInput{"S", "EntityDescriptor" + std::string(524'288 - 16, ' ') + "x"}),
       "saml_metadata_invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(check_idp_input(settings, as_owner, c.input, std::nullopt)), c.expected) << c.name;

  const std::string metadata = "EntityDescriptor" + std::string(524'288 - 17, 'x') + "y";
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, SamlProviderInput{"S", " " + metadata + " "}, std::nullopt)), "ok");
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, SamlProviderInput{"S", metadata + "z"}, std::nullopt)),
            "saml_metadata_invalid");

  settings.allow_plain_http_loopback_issuer = true;
  auto loopback = check_idp_input(settings, as_owner, oidc("http://localhost:8080//"), std::nullopt);
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->issuer_url, "http://localhost:8080");
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, oidc("http://example.com"), std::nullopt)), "not_https_url");

  EXPECT_EQ(check_idp_input(settings, as_owner, oidc("https://i.example", std::vector<std::string>{"profile"}),
                            std::nullopt)->scopes,
            (std::vector<std::string>{"openid", "profile"}));
  EXPECT_EQ(check_idp_input(settings, as_owner, oidc("https://i.example", std::vector<std::string>{}), std::nullopt)
                ->scopes,
            (std::vector<std::string>{"openid"}));
  EXPECT_EQ(check_idp_input(settings, as_owner, oidc("https://i.example"), std::nullopt)->scopes, default_oidc_scopes());
  EXPECT_EQ(check_idp_input(settings, as_owner, entra("{9B3A1C2D-0000-4000-8000-00000000000A}"), std::nullopt)->tenant_id,
            "9b3a1c2d-0000-4000-8000-00000000000a");

  // The Entra owner rule comes before every field check; kinds change only between OIDC and SAML.
  EXPECT_EQ(refusal(check_idp_input(settings, as_admin, entra("common"), std::nullopt)), "forbidden");
  store::IdpRecord stored;
  stored.kind = IdpKind::kOidc;
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, entra("x"), stored)), "kind_change_entra");
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, oidc("https://i.example", {}, std::nullopt), stored)), "ok");
  stored.kind = IdpKind::kSaml;
  EXPECT_EQ(refusal(check_idp_input(settings, as_owner, oidc("https://i.example", {}, std::nullopt), stored)), "required");
}

class SignInPolicy : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    meddling_ = std::make_shared<WrappedOrganisations>(services_.stores.organisation_store);
    services_.stores.organisation_store = meddling_;
    provider_ = std::make_shared<identity::testing::ScriptedProvider>();
    provider_->caps.org_idps = true;
    services_.identity = provider_;
    auto org = make_organisation("o1");
    org.issuer_org_id = "issuer-o1";
    ASSERT_TRUE(services_.stores.organisation_store->update_organisation(org, {}));
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    admin_ = make_user("o1", "u-admin", Role::kAdmin);
  }
  store::LoginConfigRecord policy() {
    return services_.stores.organisation_store->get_organisation("o1")->value().login_config;
  }
  SpaceResult<store::IdpRecord> save(const store::UserRecord& who, std::optional<std::string> id,
                                     IdentityProviderInput input) {
    return save_identity_provider(services_, caller_of(who), "o1", id, input);
  }
  static IdentityProviderInput okta(std::string name = "Okta") {
    return OidcProviderInput{std::move(name), "https://okta.example", "client", std::string("secret"), std::nullopt};
  }
  std::shared_ptr<WrappedOrganisations> meddling_;
  std::shared_ptr<identity::testing::ScriptedProvider> provider_;
  store::UserRecord owner_;
  store::UserRecord admin_;
};

TEST_P(SignInPolicy, ProvidersAreAddedChangedAndRemovedInPlace) {
  auto first = save(admin_, std::nullopt, okta("First"));
  ASSERT_TRUE(first) << first.error().message();
  auto second = save(admin_, std::nullopt, okta("Second"));
  ASSERT_TRUE(second);
  EXPECT_EQ(first->id.size(), 16u);
  EXPECT_TRUE(first->id.starts_with("idp-"));
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(code_of(save(admin_, std::string("idp-unknown"), SamlProviderInput{"", ""}).error()), "not_found");

  auto changed = save(admin_, first->id,
                      OidcProviderInput{"Renamed", "https://okta.example", "client", std::nullopt, std::nullopt});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(changed->id, first->id);
  auto stored = policy();
  ASSERT_EQ(stored.identity_providers.size(), 2u);
  EXPECT_EQ(stored.identity_providers[0].display_name, "Renamed");
  EXPECT_EQ(event_types(), (std::vector<std::string>{"login_config.updated", "login_config.updated",
                                                     "login_config.updated"}));

  ASSERT_TRUE(remove_identity_provider(services_, caller_of(admin_), "o1", first->id));
  EXPECT_EQ(policy().identity_providers.size(), 1u);
}

TEST_P(SignInPolicy, TheLastProviderStaysWhileSsoIsEnforced) {
  auto idp = save(owner_, std::nullopt, okta());
  ASSERT_TRUE(idp);
  ASSERT_TRUE(update_login_config(services_, caller_of(owner_), "o1", {.sso_enforced = true}));
  EXPECT_EQ(remove_identity_provider(services_, caller_of(owner_), "o1", idp->id).error().message(),
            "turn off SSO enforcement before removing the last identity provider");
  EXPECT_EQ(policy().identity_providers.size(), 1u);
  EXPECT_EQ(code_of(remove_identity_provider(services_, caller_of(owner_), "o1", "idp-none").error()), "not_found");
}

// A refused removal at the issuer puts the provider back (at the end) and answers the refusal; a
// provider the issuer no longer knows is removed all the same.
TEST_P(SignInPolicy, ARefusedRemovalAtTheIssuerIsUndone) {
  auto a = save(owner_, std::nullopt, okta("A")).value();
  auto b = save(owner_, std::nullopt, okta("B")).value();
  provider_->failures["delete_idp"] = identity::IdentityError::unavailable("down");
  EXPECT_EQ(code_of(remove_identity_provider(services_, caller_of(owner_), "o1", a.id).error()), "identity");
  auto stored = policy();
  ASSERT_EQ(stored.identity_providers.size(), 2u);
  EXPECT_EQ(stored.identity_providers[1].id, a.id);
  EXPECT_EQ(stored.identity_providers[0].id, b.id);
  provider_->failures["delete_idp"] = identity::IdentityError::of(identity::IdentityError::Kind::kNotFound);
  EXPECT_TRUE(remove_identity_provider(services_, caller_of(owner_), "o1", a.id));
}

TEST_P(SignInPolicy, TheLocalProviderOffersNoOrganisationProviders) {
  provider_->caps = {};
  auto refused = save(owner_, std::nullopt, okta());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().as<identity::IdentityError>()->kind, identity::IdentityError::Kind::kUnsupported);
}

// Guards the compare-and-swap: a change made behind the lease is applied again on the fresh
// policy, and five such losses in a row answer 409 with nothing stored.
TEST_P(SignInPolicy, AChangeBehindTheLeaseIsRetriedFiveTimes) {
  meddling_->meddle = 4;
  auto stored = require_mfa(services_, caller_of(owner_), "o1");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_TRUE(stored->login_config.mfa_required);
  EXPECT_EQ(stored->login_config.session_ttl_minutes, 724u);
  meddling_->meddle = 5;
  EXPECT_EQ(require_mfa(services_, caller_of(owner_), "o1").error().message(),
            "the sign-in policy changed while this was saved; reload it and try again");
  EXPECT_EQ(event_types(), (std::vector<std::string>{"login_config.updated"}));
}

TEST_P(SignInPolicy, AHeldLeaseRefusesTheChange) {
  ASSERT_TRUE(services_.stores.lease_store->acquire_lease(login_config_lease_name("o1"), "elsewhere",
                                                          std::chrono::seconds(60)).value());
  EXPECT_EQ(require_mfa(services_, caller_of(owner_), "o1").error().message(),
            "the sign-in policy is being changed; reload it and try again");
  EXPECT_EQ(provider_->calls("create_idp"), 0);
}

TEST_P(SignInPolicy, MethodsAndRules) {
  EXPECT_EQ(update_login_config(services_, caller_of(owner_), "o1", {.password_enabled = true, .sso_enforced = true})
                .error()
                .as<InvalidInput>()
                ->reason,
            "sso_needs_provider");
  ASSERT_TRUE(save(owner_, std::nullopt,
                   EntraProviderInput{"Entra", "9b3a1c2d-0000-4000-8000-00000000000a", "c", std::string("s")}));
  ASSERT_TRUE(update_login_config(services_, caller_of(owner_), "o1", {.allowed_domains = {"a.org", "b.org"}}));
  // The same domains in another order need no owner; another set does.
  EXPECT_TRUE(update_login_config(services_, caller_of(admin_), "o1", {.allowed_domains = {"b.org", "a.org"}}));
  EXPECT_EQ(code_of(update_login_config(services_, caller_of(admin_), "o1", {.allowed_domains = {"a.org"}}).error()),
            "forbidden");
  // Requiring a second factor again still writes and publishes.
  const auto before = event_types().size();
  ASSERT_TRUE(require_mfa(services_, caller_of(owner_), "o1"));
  ASSERT_TRUE(require_mfa(services_, caller_of(owner_), "o1"));
  EXPECT_EQ(event_types().size(), before + 2);
}

// With an issuer that keeps policies, a change that fails at the swap leaves the issuer holding
// the stored policy again.
TEST_P(SignInPolicy, TheIssuerGetsTheStoredPolicyBackAfterAFailure) {
  provider_->caps.org_login_policy = true;
  ASSERT_TRUE(require_mfa(services_, caller_of(owner_), "o1"));
  EXPECT_EQ(provider_->calls("set_login_policy"), 1);
  meddling_->meddle = 5;
  EXPECT_FALSE(require_mfa(services_, caller_of(owner_), "o1"));
  EXPECT_EQ(provider_->calls("set_login_policy"), 1 + 5 + 1);
}

TEST_P(SignInPolicy, ThePublicPageShowsWhatCanBeUsed) {
  identity::testing::FakeIssuer issuer;
  ASSERT_TRUE(save(owner_, std::nullopt,
                   OidcProviderInput{"Okta", "https://okta.example", "client", std::string("secret"), std::nullopt}));
  provider_->caps = {};
  provider_->caps.org_idps = true;
  auto org = services_.stores.organisation_store->get_organisation("o1")->value();
  auto page = public_login_config(services_, org);
  EXPECT_EQ(page.login_mode, LoginMode::kRedirect);
  EXPECT_FALSE(page.password || page.magic_link || page.passkey);
  ASSERT_EQ(page.identity_providers.size(), 1u);
  EXPECT_EQ(page.identity_providers[0].display_name, "Okta");

  provider_->caps.session_login = true;
  provider_->caps.passkeys = true;
  provider_->caps.magic_link = true;
  page = public_login_config(services_, org);
  EXPECT_EQ(page.login_mode, LoginMode::kRuk);
  EXPECT_TRUE(page.password && page.passkey);
  EXPECT_FALSE(page.magic_link);  // no job queue, so no e-mail
  org.login_config.sso_enforced = true;
  page = public_login_config(services_, org);
  EXPECT_TRUE(page.sso_enforced);
  EXPECT_FALSE(page.password || page.magic_link || page.passkey);

  // A plain-HTTP issuer on the loopback, as the fake issuer serves one, only in development.
  const OidcProviderInput local{"Dev", issuer.issuer(), "client", std::string("s"), std::nullopt};
  EXPECT_EQ(save(owner_, std::nullopt, local).error().as<InvalidInput>()->reason, "not_https_url");
  services_.settings.allow_plain_http_loopback_issuer = true;
  EXPECT_TRUE(save(owner_, std::nullopt, local));
}

RUK_DOMAIN_SUITE(SignInPolicy);

}  // namespace
}  // namespace ruk::domain::testing
