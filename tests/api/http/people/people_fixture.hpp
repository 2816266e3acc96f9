// A router over the caller's own-account routes with the identity area installed, an
// organisation and a signed-in person whose sessions the test issues fresh or old.
#pragma once

#include <memory>
#include <string>

#include "identity_test_env.hpp"
#include "router_fixture.hpp"
#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/people/people_routes.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::api::people::testing {

using identity::testing::IdentityTestEnv;

class PeopleApiTest : public ::testing::Test {
 protected:
  explicit PeopleApiTest(IdentityTestEnv::Provider provider = IdentityTestEnv::Provider::kScripted) : env_(provider) {
    env_.ctx().settings.secure_cookies = false;
    env_.ctx().settings.public_address = "https://app.example";
    ctx_ = std::shared_ptr<const identity::IdentityContext>(&env_.ctx(), [](const identity::IdentityContext*) {});
    state_ = api::testing::test_state();
    auth::install_identity(*state_, ctx_);
    auto settings = std::make_shared<PeopleSettings>();
    settings->identity = ctx_;
    RouteRegistry registry;
    registry.add(own_account_routes(settings));
    router_ = std::make_unique<Router>(state_, std::move(registry), RouterSettings{"https://app.example", {}, {}},
                                       RouterHooks{});
  }

  // A bearer session of the sample person, signed in now or `age` ago.
  Headers session(std::chrono::seconds age = std::chrono::seconds(0)) {
    auto issued = identity::issue_session(env_.ctx(), env_.user, env_.organisation, "password", {}, {},
                                          env_.clock().now().minus(age));
    return Headers{{"authorization", "Bearer " + issued.value().token}};
  }
  static Headers stale() { return {}; }

  Response send(std::string method, std::string target, Headers headers, std::string body = {}) {
    if (!body.empty() && !headers.contains("content-type")) headers.add("content-type", "application/json");
    headers.add("origin", "https://app.example");
    return router_->handle(api::testing::make_request(std::move(method), std::move(target), std::move(headers),
                                                      std::move(body)));
  }

  IdentityTestEnv env_;
  std::shared_ptr<const identity::IdentityContext> ctx_;
  std::shared_ptr<AppState> state_;
  std::unique_ptr<Router> router_;
};

}  // namespace ruk::api::people::testing
