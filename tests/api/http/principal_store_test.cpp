// The principal's store-backed paths against the memory store: users by id and by issuer
// identity, deactivated users, and the organisation claim of signed tokens.
#include <gtest/gtest.h>

#include "router_fixture.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::api {
namespace {

class Issuer final : public IssuerTokenVerifier {
 public:
  bool has_api_audience() const override { return true; }
  Result<boost::json::object, std::string> validate_issuer_token(std::string_view token) override {
    if (token == "good.sub.only") return boost::json::object{{"sub", "subject-1"}};
    if (token == "good.with.org") return boost::json::object{{"sub", "subject-1"}, {"org", "idp-org-b"}};
    if (token == "good.unknown.org") return boost::json::object{{"sub", "subject-1"}, {"org", "idp-org-x"}};
    if (token == "good.numeric.sub") return boost::json::object{{"sub", 42}};
    if (token == "good.stranger.sub") return boost::json::object{{"sub", "nobody"}};
    return fail(std::string("malformed JWT"));
  }
};

class StoreBackedPrincipal : public ::testing::Test {
 protected:
  StoreBackedPrincipal() : state(testing::test_state()) {
    auto config = std::make_shared<ServerConfig>(state->config());
    config->oidc_issuer = "https://idp.example";
    config->oidc_organisation_claim = "org";
    state->core.config = config;
    state->core.stores = store::memory::MemoryStore::new_stores();
    state->core.issuer_tokens = std::make_shared<Issuer>();
    add_organisation("org-b", "idp-org-b");
    add_organisation("org-a", std::nullopt);
    add_user("org-a", "u-a", store::UserStatus::kActive, true);
    add_user("org-b", "u-b", store::UserStatus::kInvited, true);
    add_user("org-a", "gone", store::UserStatus::kDeactivated, false);
  }

  void add_organisation(std::string id, std::optional<std::string> issuer_org) {
    store::OrganisationRecord org;
    org.id = id;
    org.slug = id;
    org.name = id;
    org.issuer_org_id = std::move(issuer_org);
    ASSERT_TRUE(state->core.stores.organisation_store->create_organisation(org, {}));
  }

  void add_user(std::string org, std::string id, store::UserStatus status, bool bound) {
    store::UserRecord user;
    user.id = id;
    user.organisation_id = org;
    user.email = id + "@example.org";
    user.email_lower = user.email;
    user.status = status;
    if (bound) user.identity = store::UserIdentity{"https://idp.example", "subject-1"};
    ASSERT_TRUE(state->core.stores.user_store->create_user(user, {}));
  }

  Result<Principal, ApiError> with_signed_token(const char* token) {
    return principal_from_request(testing::make_request("GET", "/v1/x", {{"authorization", std::string("Bearer ") + token}}),
                                  *state);
  }

  std::shared_ptr<AppState> state;
};

TEST_F(StoreBackedPrincipal, UsersById) {
  EXPECT_EQ(principal_for_user(std::nullopt, *state, "org-a", "u-a")->organisation_id(), "org-a");
  EXPECT_TRUE(principal_for_user(std::nullopt, *state, "org-b", "u-b")) << "invited users pass";
  EXPECT_EQ(principal_for_user(std::nullopt, *state, "org-a", "gone").error().status, 401);
  EXPECT_EQ(principal_for_user(std::nullopt, *state, "org-a", "missing").error().status, 401);
  EXPECT_EQ(principal_for_actor(*state, "org-a", ActorKind::kUser, "u-a")->user.id, "u-a");
}

TEST_F(StoreBackedPrincipal, SignedTokens) {
  EXPECT_EQ(with_signed_token("good.sub.only")->organisation_id(), "org-a") << "the smallest organisation id without a claim";
  EXPECT_EQ(with_signed_token("good.with.org")->organisation_id(), "org-b");
  EXPECT_EQ(with_signed_token("good.unknown.org")->organisation_id(), "org-a") << "an unknown claim counts as absent";
  EXPECT_EQ(with_signed_token("good.numeric.sub").error().status, 401);
  EXPECT_EQ(with_signed_token("bad.token.here").error().message, "a valid session is required");
  auto stranger = with_signed_token("good.stranger.sub");
  EXPECT_EQ(stranger.error().status, 403);
  EXPECT_EQ(stranger.error().message,
            "issuer access tokens without an Ruk user can't use this endpoint; use an API key");
}

}  // namespace
}  // namespace ruk::api
