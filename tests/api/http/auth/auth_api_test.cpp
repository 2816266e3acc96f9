// The sign-in and session API through the whole router: password sign-in, device sessions,
// the desktop app's hand-over, step-up and logout, against a scripted identity provider and the
// fake issuer on 127.0.0.1, and the Local organisation's refusals.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/http/router_fixture.hpp"
#include "identity_test_env.hpp"
#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/auth/identity_services.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::api::auth {
namespace {

using api::testing::body_json;
using api::testing::make_request;
using identity::testing::IdentityTestEnv;

class AuthApiTest : public ::testing::Test {
 protected:
  explicit AuthApiTest(IdentityTestEnv::Provider provider = IdentityTestEnv::Provider::kScripted) : env_(provider) {
    env_.ctx().settings.secure_cookies = false;
    ctx_ = std::shared_ptr<const identity::IdentityContext>(&env_.ctx(), [](const identity::IdentityContext*) {});
    state_ = api::testing::test_state();
    state_->core.sessions = std::make_shared<IdentitySessionResolver>(ctx_);
    state_->core.issuer_tokens = std::make_shared<OidcTokenVerifier>(ctx_);
    RouteRegistry registry;
    registry.add(auth_routes(ctx_));
    router_ = std::make_unique<Router>(state_, std::move(registry), RouterSettings{.app_origin = "https://app.example"},
                                       RouterHooks{});
  }

  Response send(std::string method, std::string target, Headers headers = {}, std::string body = {}) {
    if (!body.empty()) headers.add("content-type", "application/json");
    headers.add("origin", "https://app.example");
    return router_->handle(make_request(std::move(method), std::move(target), std::move(headers), std::move(body)));
  }
  Response password_login(const std::string& body, Headers headers = {}) {
    return send("POST", "/v1/auth/login/password", std::move(headers), body);
  }
  static std::vector<std::string> set_cookies(const Response& r) {
    std::vector<std::string> out;
    for (auto v : r.headers.get_all("set-cookie")) out.emplace_back(v);
    return out;
  }
  // Signs the sample person in with a password and answers the session token.
  std::string sign_in() {
    auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
    EXPECT_EQ(r.status, 200);
    auto cookies = set_cookies(r);
    const std::string prefix = "ruk_session_org-1=";
    for (const auto& c : cookies) {
      if (c.starts_with(prefix)) return c.substr(prefix.size(), c.find(';') - prefix.size());
    }
    ADD_FAILURE() << "no session cookie";
    return {};
  }

  IdentityTestEnv env_;
  std::shared_ptr<const identity::IdentityContext> ctx_;
  std::shared_ptr<AppState> state_;
  std::unique_ptr<Router> router_;
};

TEST_F(AuthApiTest, PasswordSignInSetsTheSessionCookies) {
  auto r = password_login(
      R"({"organisation_slug":"  ACME ","email":" Jane@Acme.example","password":"correct horse","return_to":"//evil"})");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.entries().front(), (Headers::Entry{"cache-control", "no-store"}));
  EXPECT_EQ(body_json(r), boost::json::parse(R"({"status":"signed_in","return_to":"/","mfa_methods":[]})"));
  auto cookies = set_cookies(r);
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_TRUE(cookies[0].starts_with("ruk_session_org-1=")) << cookies[0];
  EXPECT_TRUE(cookies[0].ends_with("; HttpOnly; SameSite=Lax; Path=/; Max-Age=43200")) << cookies[0];
  EXPECT_EQ(cookies[1], "ruk_org=org-1; HttpOnly; SameSite=Lax; Path=/; Max-Age=2592000");
  EXPECT_EQ(cookies[2], "ruk_login=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
}

TEST_F(AuthApiTest, RefusalsDoNotTellWhoExists) {
  for (const char* body :
       {R"({"organisation_slug":"nope","email":"jane@acme.example","password":"correct horse"})",
        R"({"organisation_slug":"acme","email":"someone@acme.example","password":"correct horse"})",
        R"({"organisation_slug":"acme","email":"jane@acme.example","password":"wrong"})"}) {
    auto r = password_login(body);
    EXPECT_EQ(r.status, 401) << body;
    EXPECT_EQ(body_json(r), boost::json::parse(
                                R"({"error":{"code":"invalid_credentials","message":"the email or password is incorrect"}})"));
  }
  auto extra = password_login(R"({"organisation_slug":"acme","email":"a","password":"b","remember":true})");
  EXPECT_EQ(extra.status, 422);
  EXPECT_FALSE(extra.headers.contains("cache-control"));

  env_.organisation.login_config.sso_enforced = true;
  env_.save_organisation();
  auto disabled = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
  EXPECT_EQ(disabled.status, 403);
  EXPECT_EQ(body_json(disabled).at("error").at("code"), "method_disabled");
}

TEST_F(AuthApiTest, TheEleventhAttemptForOnePersonIsLimited) {
  const std::string wrong = R"({"organisation_slug":"acme","email":"jane@acme.example","password":"wrong"})";
  for (int i = 0; i < 10; ++i) ASSERT_EQ(password_login(wrong).status, 401);
  auto limited = password_login(wrong);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(body_json(limited).at("error").at("code"), "rate_limited");
}

// Guards the per-address limit against a forged x-forwarded-for header.
TEST_F(AuthApiTest, ForwardedHeadersDoNotEscapeTheAddressLimit) {
  for (int i = 0; i < 30; ++i) {
    Headers h{{"x-forwarded-for", "203.0.113." + std::to_string(i)}};
    auto body = R"({"organisation_slug":"acme","email":"p)" + std::to_string(i) + R"(@x","password":"w"})";
    ASSERT_EQ(password_login(body, h).status, 401);
  }
  auto limited = password_login(R"({"organisation_slug":"acme","email":"q@x","password":"w"})",
                                Headers{{"x-forwarded-for", "198.51.100.7"}});
  EXPECT_EQ(limited.status, 429);
}

TEST_F(AuthApiTest, NativeAppSignInAnswersACodeAndNoCookie) {
  const std::string verifier(64, 'q');
  auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse",)"
                          R"("code_challenge":")" + identity::pkce_challenge(verifier) + "\"}");
  ASSERT_EQ(r.status, 200);
  auto body = body_json(r);
  ASSERT_TRUE(body.at("code").is_string());
  EXPECT_TRUE(set_cookies(r).empty());
  auto redeemed = send("POST", "/v1/auth/native/token", {},
                       R"({"code":")" + std::string(body.at("code").as_string()) + R"(","code_verifier":")" + verifier + "\"}");
  ASSERT_EQ(redeemed.status, 200);
  auto token = body_json(redeemed);
  EXPECT_EQ(token.at("organisation_id"), "org-1");
  EXPECT_EQ(redeemed.headers.get("cache-control"), "no-store");
  auto again = send("POST", "/v1/auth/native/token", {},
                    R"({"code":")" + std::string(body.at("code").as_string()) + R"(","code_verifier":")" + verifier + "\"}");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(body_json(again).at("error").at("code"), "invalid_grant");
}

TEST_F(AuthApiTest, BrowserSessionHandedToTheApp) {
  const std::string token = sign_in();
  const std::string verifier(50, 'z');
  const std::string body = R"({"code_challenge":")" + identity::pkce_challenge(verifier) + "\"}";
  auto bad = send("POST", "/v1/auth/native/grants", Headers{{"authorization", "Bearer " + token}},
                  R"({"code_challenge":"short"})");
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(body_json(bad).at("error").at("code"), "validation_failed");
  auto by_bearer = send("POST", "/v1/auth/native/grants", Headers{{"authorization", "Bearer " + token}}, body);
  ASSERT_EQ(by_bearer.status, 201);
  EXPECT_TRUE(set_cookies(by_bearer).empty());
  auto by_cookie = send("POST", "/v1/auth/native/grants", Headers{{"cookie", "ruk_session_org-1=" + token}}, body);
  ASSERT_EQ(by_cookie.status, 201);
  EXPECT_EQ(set_cookies(by_cookie),
            (std::vector<std::string>{"ruk_session_org-1=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0",
                                      "ruk_org=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0"}));
  EXPECT_EQ(send("POST", "/v1/auth/native/grants", {}, body).status, 401);
}

TEST_F(AuthApiTest, DeviceSessionsListAndActivate) {
  const std::string token = sign_in();
  Headers cookies{{"cookie", "ruk_session_org-1=" + token + "; ruk_session_org-gone=nothing; ruk_org=org-gone.org-1"}};
  auto listed = send("GET", "/v1/auth/sessions", cookies);
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(body_json(listed), boost::json::parse(R"({"items":[{"organisation_id":"org-1","organisation_name":"Acme",)"
                                                  R"("organisation_slug":"acme","display_name":"Jane","active":true}]})"));
  auto listed_cookies = set_cookies(listed);
  ASSERT_EQ(listed_cookies.size(), 2u);
  EXPECT_EQ(listed_cookies[0], "ruk_session_org-gone=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
  EXPECT_EQ(listed_cookies[1], "ruk_org=org-1; HttpOnly; SameSite=Lax; Path=/; Max-Age=2592000");

  auto none = send("GET", "/v1/auth/sessions");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(body_json(none).at("items").as_array().size(), 0u);
  EXPECT_TRUE(set_cookies(none).empty());

  auto activated = send("POST", "/v1/auth/sessions/org-1/activate", cookies);
  ASSERT_EQ(activated.status, 200);
  EXPECT_EQ(body_json(activated).at("active"), true);
  EXPECT_EQ(send("POST", "/v1/auth/sessions/org-9/activate", cookies).status, 404);
  auto ended = send("POST", "/v1/auth/sessions/org-gone/activate", cookies);
  EXPECT_EQ(ended.status, 401);
}

TEST_F(AuthApiTest, SigningInAgainEndsTheOlderSession) {
  const std::string first = sign_in();
  auto again = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})",
                              Headers{{"cookie", "ruk_session_org-1=" + first}});
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(identity::session_from_token(env_.ctx(), first).error().code, "unauthenticated");
}

TEST_F(AuthApiTest, StepUpWithPassword) {
  env_.clock().advance(std::chrono::seconds(3600));
  const std::string token = sign_in();
  Headers bearer{{"authorization", "Bearer " + token}};
  env_.clock().advance(std::chrono::seconds(700));
  auto wrong = send("POST", "/v1/auth/step-up/password", bearer, R"({"password":"nope"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "invalid_credentials");
  auto right = send("POST", "/v1/auth/step-up/password", bearer, R"({"password":"correct horse"})");
  EXPECT_EQ(right.status, 204);
  auto session = env_.stores().sessions->raw(identity::session_token_hash(token));
  EXPECT_EQ(session->reauthenticated_at, env_.clock().now());
  EXPECT_EQ(send("POST", "/v1/auth/step-up/password", {}, R"({"password":"x"})").status, 401);

  env_.ctx().settings.mode = identity::AuthMode::kLocal;
  auto local = send("POST", "/v1/auth/step-up/password", bearer, R"({"password":"correct horse"})");
  EXPECT_EQ(local.status, 422);
  EXPECT_EQ(body_json(local).at("error").at("code"), "unsupported");
}

TEST_F(AuthApiTest, PasskeyStepUpChallengeIsSingleUse) {
  env_.provider->people["subject-1"].passkeys = {"key"};
  const std::string token = sign_in();
  Headers bearer{{"authorization", "Bearer " + token}};
  EXPECT_EQ(send("POST", "/v1/auth/step-up/passkey/finish", bearer, R"({"credential":{}})").status, 401);
  auto started = send("POST", "/v1/auth/step-up/passkey/start", bearer);
  ASSERT_EQ(started.status, 200);
  auto challenge = std::string(body_json(started).at("public_key").at("challenge").as_string());
  const std::string answer = R"({"credential":{"challenge":")" + challenge + "\"}}";
  EXPECT_EQ(send("POST", "/v1/auth/step-up/passkey/finish", bearer, answer).status, 204);
  auto replay = send("POST", "/v1/auth/step-up/passkey/finish", bearer, answer);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(body_json(replay).at("error").at("code"), "step_up_failed");
}

TEST_F(AuthApiTest, LogoutEndsOneOrganisationAndAnswersTheIssuersAddress) {
  env_.issuer().set_end_session_endpoint(env_.issuer().issuer() + "/logout?x=1");
  const std::string token = sign_in();
  auto out = send("POST", "/v1/auth/logout", Headers{{"cookie", "ruk_session_org-1=" + token + "; ruk_org=org-1"}});
  ASSERT_EQ(out.status, 200);
  const std::string url(body_json(out).at("logout_url").as_string());
  EXPECT_TRUE(url.starts_with(env_.issuer().issuer() + "/logout?x=1&client_id=ruk-web&post_logout_redirect_uri=https%3A%2F%2Fruk.example%2Flogin&id_token_hint="))
      << url;
  EXPECT_EQ(set_cookies(out).size(), 2u);
  EXPECT_EQ(identity::session_from_token(env_.ctx(), token).error().code, "unauthenticated");
  auto again = send("POST", "/v1/auth/logout", Headers{{"authorization", "Bearer " + token}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(body_json(again), boost::json::parse("{}"));
  EXPECT_TRUE(set_cookies(again).empty());
}

class LocalOrganisationAuthApiTest : public AuthApiTest {
 protected:
  LocalOrganisationAuthApiTest() : AuthApiTest(IdentityTestEnv::Provider::kLocal) {}
};

TEST_F(LocalOrganisationAuthApiTest, SignInMethodsAreDisabled) {
  auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"x"})");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(body_json(r).at("error").at("code"), "method_disabled");
}

}  // namespace
}  // namespace ruk::api::auth
