// Login flows as values: their JSON form and its reading rules, the return-path check and the
// failure redirect (which must never echo a header-breaking or off-site target).
#include "ruk/core/identity/login_flow.hpp"

#include <gtest/gtest.h>

namespace ruk::identity {
namespace {

LoginFlow full_flow() {
  LoginFlow flow = new_login_flow("org-1", "/settings?tab=a#b", 1'000);
  flow.stage = LoginStage::kAwaitingMfa;
  flow.user_id = "user-1";
  flow.session = LoginSession{"sid", "stok", "sub"};
  flow.idp_id = "idp-1";
  flow.auth_request = AuthRequest{"st", "no", "ver", {"openid", "email"}, true};
  flow.step_up_session = "hash";
  flow.code_challenge = "challenge";
  return flow;
}

TEST(LoginFlowJson, WritesAllTenKeysInOrderAndReadsThemBack) {
  LoginFlow empty = new_login_flow("org-1", "/", 1'000);
  EXPECT_EQ(empty.expires_at, 1'900);
  EXPECT_EQ(login_flow_to_json(empty),
            R"({"organisation_id":"org-1","stage":"started","user_id":null,"session":null,"return_to":"/",)"
            R"("idp_id":null,"auth_request":null,"step_up_session":null,"code_challenge":null,"expires_at":1900})");
  for (const auto& flow : {empty, full_flow()}) {
    auto back = login_flow_from_json(login_flow_to_json(flow));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, flow);
  }
}

TEST(LoginFlowJson, ReadingRules) {
  struct Case {
    const char* json;
    bool readable;
  };
  const Case cases[] = {
      {R"({"expires_at":5,"return_to":"/","stage":"accepted","organisation_id":"o","extra":1})", true},
      {R"({"organisation_id":"o","stage":"started","expires_at":5})", false},  // no return_to
      {R"({"organisation_id":"o","stage":"finished","return_to":"/","expires_at":5})", false},
      {R"({"organisation_id":"o","stage":"started","stage":"started","return_to":"/","expires_at":5})", false},
      {R"({"organisation_id":"o","stage":"started","return_to":"/","expires_at":"5"})", false},
      {R"({"organisation_id":"o","stage":"started","return_to":"/","expires_at":5,)"
       R"("auth_request":{"state":"s","nonce":"n","pkce_verifier":"v","scopes":["openid"]}})",
       true},
      {R"({"organisation_id":"o","stage":"started","return_to":"/","expires_at":5,)"
       R"("auth_request":{"state":"s","nonce":"n","scopes":[]}})",
       false},
      {R"({"organisation_id":"o","stage":"started","return_to":"/","expires_at":5,"session":{"session_id":"a"}})",
       false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_flow_from_json(c.json).has_value(), c.readable) << c.json;
  }
  auto without_flag = login_flow_from_json(cases[5].json);
  ASSERT_TRUE(without_flag && without_flag->auth_request);
  EXPECT_FALSE(without_flag->auth_request->reauthenticate);
}

TEST(SafeReturnPath, AcceptsOnlySameOriginPaths) {
  EXPECT_EQ(safe_return_path(std::nullopt), "/");
  EXPECT_EQ(safe_return_path(""), "/");
  EXPECT_EQ(safe_return_path("/users?x=1#frag"), "/users?x=1#frag");
  EXPECT_EQ(safe_return_path("/" + std::string(2047, 'a')), "/" + std::string(2047, 'a'));
  for (const std::string& bad : std::vector<std::string>{"//evil.example", "https://evil.example", "users", "/a\\b", "/a b", "/a\tb", "/a\xc2\xa0"
                          "b", "/a\xe2\x80\xa8", "/a\r\nSet-Cookie:x", "/" + std::string(2048, 'a')}) {
    EXPECT_FALSE(safe_return_path(bad).has_value()) << bad;
  }
}

TEST(LoginFailureLocation, FormsAndFallbacks) {
  using F = LoginFailure;
  struct Case {
    LoginFailure failure;
    const char* location;
  };
  const Case cases[] = {
      {F::for_organisation("acme", "sso_failed"), "/login/acme?error=sso_failed"},
      {F::for_organisation(std::nullopt, "sso_failed"), "/login?error=sso_failed"},
      {F::for_step_up("/settings?tab=security", "step_up_denied"), "/settings?tab=security&step_up_error=step_up_denied"},
      {F::for_step_up("/settings", "step_up_denied"), "/settings?step_up_error=step_up_denied"},
      // Targets that would break the header or leave the site fall back to the plain address.
      {F::for_organisation("acme\r\nSet-Cookie: a=b", "sso_failed"), "/login?error=sso_failed"},
      {F::for_organisation("../../evil", "invalid_return_to"), "/login?error=invalid_return_to"},
      {F::for_organisation("ACME", "sso_failed"), "/login?error=sso_failed"},
      {F::for_step_up("//evil.example/x", "step_up_failed"), "/login?error=step_up_failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(login_failure_location(c.failure), c.location);
}

}  // namespace
}  // namespace ruk::identity
