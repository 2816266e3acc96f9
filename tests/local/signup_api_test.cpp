// Self-serve sign-up over HTTP on the Local organisation's stores: refused as turned off by its
// own router, and the whole road with sign-up switched on and a provider that offers it: the new
// organisation and owner, the verification e-mail or (for a session with the same address) the
// login flow, the per-address limit, the checks in their order, and the provider's side withdrawn
// when the store write fails.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "local_test_support.hpp"
#include "ruk/api/http/public_api/public_routes.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/store_neighbours.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/scim_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/local/local_router.hpp"
#include "ruk/local/space_services.hpp"
#include "scripted_provider.hpp"

namespace ruk::local {
namespace {

using testing::options_for;
using testing::TempDir;

struct Answer {
  int status = 0;
  api::Headers headers;
  std::string text;
  boost::json::value json() const { return boost::json::parse(text); }
  std::string code() const { return std::string(json().at("error").at("code").as_string()); }
};

// E-mail that can be sent; the requests are kept for the test to read.
class MailingNeighbours final : public domain::StoreSpaceNeighbours {
 public:
  using StoreSpaceNeighbours::StoreSpaceNeighbours;
  domain::SpaceResult<void> ensure_email_available() override {
    if (!available) return SpaceNeighbours::ensure_email_available();
    return {};
  }
  domain::SpaceResult<store::OutboxEvent> request_email(const std::optional<std::string>&,
                                                        const std::string& organisation_id,
                                                        const domain::EmailRequest& request) override {
    sent.push_back(request);
    store::OutboxEvent event;
    event.id = new_uuid_v7_string();
    event.subject = "email.requested";
    event.organisation_id = organisation_id;
    event.created_at = system_clock().now();
    return event;
  }
  bool available = true;
  std::vector<domain::EmailRequest> sent;
};

// The organisations of the real store, except that the write of a new organisation with its
// owner is refused as if another sign-up had just taken the slug.
class SlugLostStore final : public store::OrganisationStore {
 public:
  explicit SlugLostStore(std::shared_ptr<store::OrganisationStore> inner) : inner_(std::move(inner)) {}
  store::StoreResult<void> create_organisation_with_owner(const store::OrganisationRecord&, const store::UserRecord&,
                                                          std::span<const store::OutboxEvent>) override {
    return fail(store::StoreError::conflict("organisation slug"));
  }
  store::StoreResult<void> create_organisation(const store::OrganisationRecord& r,
                                               std::span<const store::OutboxEvent> e) override {
    return inner_->create_organisation(r, e);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation(const std::string& id) override {
    return inner_->get_organisation(id);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> get_organisation_by_slug(
      const std::string& slug) override {
    return inner_->get_organisation_by_slug(slug);
  }
  store::StoreResult<std::optional<store::OrganisationRecord>> find_organisation_by_issuer(
      const std::string& id) override {
    return inner_->find_organisation_by_issuer(id);
  }
  store::StoreResult<store::Page<store::OrganisationRecord>> list_organisations(const store::PageRequest& p) override {
    return inner_->list_organisations(p);
  }
  store::StoreResult<void> update_organisation(const store::OrganisationRecord& r,
                                               std::span<const store::OutboxEvent> e) override {
    return inner_->update_organisation(r, e);
  }
  store::StoreResult<bool> swap_login_config(const std::string& id, const store::LoginConfigRecord& a,
                                             const store::LoginConfigRecord& b, Instant at,
                                             std::span<const store::OutboxEvent> e) override {
    return inner_->swap_login_config(id, a, b, at, e);
  }
  store::StoreResult<void> set_organisation_logo(const std::string& id, const std::optional<store::ImageName>& logo,
                                                 Instant at, std::span<const store::OutboxEvent> e) override {
    return inner_->set_organisation_logo(id, logo, at, e);
  }
  store::StoreResult<void> set_app_approval(const std::string& id, store::AppApproval approval, Instant at,
                                            std::span<const store::OutboxEvent> e) override {
    return inner_->set_app_approval(id, approval, at, e);
  }

 private:
  std::shared_ptr<store::OrganisationStore> inner_;
};

std::string signup_body(const std::string& slug, const std::string& email = "bea@example.org",
                        const std::string& extra = R"(,"accept_terms":true)") {
  return R"({"organisation_name":"Bea's Bakery","organisation_slug":")" + slug +
         R"(","display_name":" Bea ","email":")" + email + R"(")" + extra + "}";
}

class SignupApiTest : public ::testing::Test {
 protected:
  void SetUp() override { open(false); }
  // With `lose_slug`, the store write of every sign-up is refused as a lost race for the slug.
  void open(bool lose_slug) {
    auto opened = open_local_organisation(options_for(dir_.path() / "local"));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    org_ = *opened;
    origin_ = org_->services()->config().web_view_origin;

    provider_ = std::make_shared<identity::testing::ScriptedProvider>();
    provider_->caps.self_serve_signup = true;
    const api::AppState& state = *org_->services();
    auto clock = std::make_shared<SystemClock>();
    auto services = local_space_services(state, clock);
    if (lose_slug) services.stores.organisation_store = std::make_shared<SlugLostStore>(state.core.stores.organisation_store);
    services.identity = provider_;
    services.settings.app_base = "https://app.example";
    mail_ = std::make_shared<MailingNeighbours>(state.core.stores);
    services.neighbours = mail_;
    identity_ = local_identity_context(state, clock);
    identity_->provider = provider_;
    identity_->settings.signup_enabled = true;
    auto settings = std::make_shared<api::public_api::PublicSettings>();
    settings->identity = identity_;
    settings->services = std::make_shared<const domain::SpaceServices>(std::move(services));
    settings->terms_version = "2026-01";
    api::RouteRegistry routes;
    routes.add(api::public_api::probe_and_public_routes(settings));
    router_ = std::make_unique<api::Router>(org_->services(), std::move(routes),
                                            api::RouterSettings{origin_, {origin_}, {}}, api::RouterHooks{});
  }

  Answer post(const api::Router& router, std::string body, std::optional<std::string> authorization = {},
              std::string client = "203.0.113.7") {
    api::Request request;
    request.method = "POST";
    request.target = "/v1/public/signup";
    request.headers.set("origin", origin_);
    request.headers.set("content-type", "application/json");
    if (authorization) request.headers.set("authorization", *authorization);
    request.peer_address = client;
    request.body = api::Body(std::move(body));
    api::Response response = router.handle(std::move(request));
    auto text = response.body.read_all(1 << 20);
    return Answer{response.status, response.headers, text ? *text : std::string()};
  }
  Answer signup(std::string body, std::optional<std::string> authorization = {}, std::string client = "203.0.113.7") {
    return post(*router_, std::move(body), std::move(authorization), std::move(client));
  }
  std::optional<store::OrganisationRecord> organisation(const std::string& slug) {
    return org_->services()->core.stores.organisation_store->get_organisation_by_slug(slug).value();
  }

  TempDir dir_;
  std::shared_ptr<LocalOrganisation> org_;
  std::string origin_;
  std::shared_ptr<identity::testing::ScriptedProvider> provider_;
  std::shared_ptr<MailingNeighbours> mail_;
  std::shared_ptr<identity::IdentityContext> identity_;
  std::unique_ptr<api::Router> router_;
};

// The Local organisation's own router keeps refusing: the setting is off and its provider can't.
TEST_F(SignupApiTest, TheLocalOrganisationRefusesSignup) {
  auto refused = post(org_->router(), signup_body("bakery"));
  EXPECT_EQ(refused.status, 403) << refused.text;
  EXPECT_EQ(refused.code(), "signup_disabled");
  EXPECT_EQ(refused.headers.get("cache-control"), "no-store");
  // Switched on here but not by the provider: still off, and the attempt isn't counted.
  provider_->caps.self_serve_signup = false;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(signup(signup_body("bakery")).code(), "signup_disabled");
  provider_->caps.self_serve_signup = true;
  EXPECT_EQ(signup(signup_body("bakery")).status, 202);
}

// The organisation and its owner are stored with the verification e-mail; the slug is answered
// normalised, the address as entered.
TEST_F(SignupApiTest, AnOrganisationAndItsOwnerAreMade) {
  auto made = signup(signup_body("  Bea-Bakery ", "Bea@Example.org"));
  ASSERT_EQ(made.status, 202) << made.text;
  EXPECT_EQ(made.text, R"({"organisation_slug":"bea-bakery","email":"Bea@Example.org","verified":false})");
  EXPECT_EQ(made.headers.get("cache-control"), "no-store");
  EXPECT_FALSE(made.headers.contains("set-cookie"));

  const auto stored = organisation("bea-bakery");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Bea's Bakery");
  EXPECT_EQ(stored->issuer_org_id, "issuer-org-bea-bakery");
  ASSERT_TRUE(stored->terms);
  EXPECT_EQ(stored->terms->version, "2026-01");
  auto owner = org_->services()->core.stores.user_store->find_user_by_email(stored->id, "bea@example.org").value();
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->role, store::Role::kOwner);
  EXPECT_EQ(owner->display_name, "Bea");
  EXPECT_EQ(owner->identity->subject, "subject-Bea@Example.org");

  ASSERT_EQ(mail_->sent.size(), 1u);
  EXPECT_EQ(mail_->sent[0].template_name, "email-verification");
  EXPECT_EQ(mail_->sent[0].vars.at("verify_url"),
            "https://app.example/signup/verify/bea-bakery?user=" + owner->id + "&code=verify-code");

  auto again = signup(signup_body("bea-bakery", "other@example.org"), {}, "203.0.113.8");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.code(), "slug_taken");
}

// A session whose person has the same address (in other letters) counts as verified: no e-mail,
// even with none configured, and a login flow cookie to choose a credential at once.
TEST_F(SignupApiTest, ASessionWithTheSameAddressNeedsNoEmail) {
  const auto owner = org_->services()->core.stores.user_store->get_user(org_->owner().organisation_id,
                                                                          org_->owner().user_id);
  ASSERT_TRUE(owner && *owner);
  mail_->available = false;
  std::string email = (*owner)->email;
  for (auto& c : email) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto made = signup(signup_body("studio", email), org_->authorization(system_clock().now()).value());
  ASSERT_EQ(made.status, 202) << made.text;
  EXPECT_EQ(made.json().at("verified"), true);
  EXPECT_TRUE(mail_->sent.empty());
  EXPECT_TRUE(made.headers.get("set-cookie").value_or("").starts_with("ruk_login="));

  // Without the session the same request needs e-mail, which isn't there.
  auto unverified = signup(signup_body("studio-two", email));
  EXPECT_EQ(unverified.status, 503);
  EXPECT_EQ(unverified.code(), "email_unavailable");
}

// The checks answer in their order, and every attempt from one address counts, also the refused.
TEST_F(SignupApiTest, TheChecksAndTheLimitPerAddress) {
  struct Case {
    std::string body;
    int status;
    std::string code;
  } cases[] = {
      {signup_body("bakery", "bea@example.org", ""), 422, "terms_not_accepted"},
      {signup_body("ab"), 422, "invalid_slug"},
      {signup_body("www"), 422, "slug_reserved"},
      {signup_body("bakery", "not-an-address"), 422, "validation_failed"},
      {R"({"organisation_name":" B ","organisation_slug":"bakery","display_name":"Bea","email":"b@example.org",)"
       R"("accept_terms":true})",
       422, "validation_failed"},
  };
  for (const auto& c : cases) {
    auto answer = signup(c.body);
    EXPECT_EQ(answer.status, c.status) << c.body << ": " << answer.text;
    if (answer.status == c.status) {
      EXPECT_EQ(answer.code(), c.code) << c.body;
    }
    EXPECT_EQ(answer.headers.get("cache-control"), "no-store");
  }
  auto too_short = signup(cases[4].body, {}, "198.51.100.1").json().at("error");
  EXPECT_EQ(too_short.at("reason"), "too_short");
  // The sixth attempt of the first address is refused however good it is; another address passes.
  auto limited = signup(signup_body("bakery"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.code(), "rate_limited");
  EXPECT_EQ(signup(signup_body("bakery"), {}, "198.51.100.2").status, 202);
  EXPECT_FALSE(organisation("ab"));
}

// An organisation that verified the address's domain and keeps its members from creating
// organisations refuses the sign-up.
TEST_F(SignupApiTest, ARestrictedWorkDomainIsRefused) {
  auto& scim = *org_->services()->core.stores.scim_store;
  const std::string holder = org_->owner().organisation_id;
  store::OrganisationDomainRecord domain{holder, "corp.example", "token", std::nullopt, system_clock().now(),
                                         system_clock().now()};
  ASSERT_TRUE(scim.put_organisation_domain(domain, {}));
  store::ScimSettingsRecord policy;
  policy.organisation_id = holder;
  policy.members_can_create_organisations = false;
  ASSERT_TRUE(scim.put_scim_config(policy, {}));
  auto refused = signup(signup_body("corp-team", "me@Corp.Example"));
  EXPECT_EQ(refused.status, 403) << refused.text;
  EXPECT_EQ(refused.code(), "work_email_restricted");
  EXPECT_EQ(signup(signup_body("corp-team", "me@elsewhere.example")).status, 202);
}

// When the store write fails the provider's side is withdrawn and nothing is left behind; a
// provider that can't be reached stores nothing either.
class SlugRaceTest : public SignupApiTest {
 protected:
  void SetUp() override { open(true); }
};

TEST_F(SlugRaceTest, AFailedWriteWithdrawsTheProvidersSide) {
  provider_->failures.emplace("sign_up", identity::IdentityError::unavailable("down"));
  auto down = signup(signup_body("bakery"));
  EXPECT_EQ(down.status, 503) << down.text;
  EXPECT_EQ(down.code(), "identity_unavailable");
  EXPECT_EQ(provider_->calls("withdraw_sign_up"), 0);

  // Another sign-up takes the slug between the check and the write.
  provider_->failures.clear();
  provider_->failures.emplace("withdraw_sign_up", identity::IdentityError::unavailable("down"));
  auto lost = signup(signup_body("bakery"));
  EXPECT_EQ(lost.status, 409) << lost.text;
  EXPECT_EQ(lost.code(), "slug_taken");
  EXPECT_EQ(provider_->calls("withdraw_sign_up"), 1);
  EXPECT_FALSE(organisation("bakery"));
}

}  // namespace
}  // namespace ruk::local
