// The sign-in and session API through the whole router: password sign-in, device sessions,
// the desktop app's hand-over, step-up and logout, against a scripted identity provider and the
// fake issuer on 127.0.0.1, and the Local organisation's refusals.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/http/router_fixture.hpp"
#include "identity_test_env.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/auth/identity_services.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/core/identity/curl_http_fetcher.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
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
    RouteRegistry registry;
    install_identity(*state_, ctx_);
    registry.add(sign_in_routes(ctx_));
    registry.add(session_routes(ctx_));
    RouterSettings settings;
    settings.app_origin = "https://app.example";
    router_ = std::make_unique<Router>(state_, std::move(registry), std::move(settings), RouterHooks{});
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

// Guards against telling unknown addresses from wrong passwords by the answer's speed.
TEST_F(AuthApiTest, RefusalsWaitForTheMinimumAnswerTime) {
  env_.ctx().settings.min_refusal_time = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  auto r = password_login(R"({"organisation_slug":"nobody","email":"x@y","password":"p"})");
  EXPECT_EQ(r.status, 401);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  // A body that cannot be read is answered at once.
  const auto bad_started = std::chrono::steady_clock::now();
  EXPECT_EQ(password_login(R"({"organisation_slug":"a"})").status, 422);
  EXPECT_LT(std::chrono::steady_clock::now() - bad_started, std::chrono::seconds(1));
}

// Guards against a burst of wrong passwords holding handler threads asleep: the router answers at
// once with the refusal held back, for a timer to deliver; an accepted password is never held.
TEST_F(AuthApiTest, RefusalsAreHeldBackNotSleptThrough) {
  env_.ctx().settings.min_refusal_time = std::chrono::seconds(30);
  auto respond = [&](std::string body) {
    Headers headers{{"content-type", "application/json"}, {"origin", "https://app.example"}};
    return router_->respond(make_request("POST", "/v1/auth/login/password", std::move(headers), std::move(body)));
  };
  const auto started = std::chrono::steady_clock::now();
  Response held = respond(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"wrong"})");
  EXPECT_EQ(held.status, 401);
  ASSERT_TRUE(held.not_before.has_value());
  EXPECT_GE(*held.not_before, started + std::chrono::seconds(30));
  // Had the handler slept, its hold would be over by now.
  EXPECT_LT(std::chrono::steady_clock::now(), *held.not_before);

  Response accepted = respond(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_FALSE(accepted.not_before.has_value());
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

// Guards against a deactivated person's session still acting for them (a grant answered 201)
// when whatever deactivated them left the session in place; an invited person passes.
TEST_F(AuthApiTest, DeactivatedPersonsSessionIsRefused) {
  const std::string token = sign_in();
  const std::string body = R"({"code_challenge":")" + identity::pkce_challenge(std::string(50, 'z')) + "\"}";
  const Headers bearer{{"authorization", "Bearer " + token}};
  struct Case {
    store::UserStatus status;
    std::uint16_t grant;
  };
  for (const Case& c : {Case{store::UserStatus::kDeactivated, 401}, Case{store::UserStatus::kInvited, 201},
                        Case{store::UserStatus::kActive, 201}}) {
    env_.user.status = c.status;
    env_.save_user();
    auto grant = send("POST", "/v1/auth/native/grants", bearer, body);
    EXPECT_EQ(grant.status, c.grant) << static_cast<int>(c.status);
    if (c.grant == 401) {
      EXPECT_EQ(body_json(grant).at("error").at("code"), "unauthenticated");
    }
  }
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

  env_.organisation.logo = store::ImageName{std::string(64, 'a') + ".png"};
  ASSERT_TRUE(env_.stores().organisations->set_organisation_logo("org-1", env_.organisation.logo, env_.clock().now(), {}));
  auto activated = send("POST", "/v1/auth/sessions/org-1/activate", cookies);
  ASSERT_EQ(activated.status, 200);
  auto activated_body = body_json(activated);
  EXPECT_EQ(activated_body.at("active"), true);
  EXPECT_EQ(std::string(activated_body.at("organisation_logo_url").as_string()),
            "https://ruk.example/api/v1/assets/logos/org-1/" + std::string(64, 'a') + ".png");
  EXPECT_EQ(send("POST", "/v1/auth/sessions/org-9/activate", cookies).status, 404);
  auto ended = send("POST", "/v1/auth/sessions/org-gone/activate", cookies);
  EXPECT_EQ(ended.status, 401);
}

TEST_F(AuthApiTest, SigningInAgainEndsTheOlderSession) {
  const std::string first = sign_in();
  auto again = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})",
                              Headers{{"cookie", "ruk_session_org-1=" + first}});
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(api_error_of(identity::session_from_token(env_.ctx(), first).error()).code, "unauthenticated");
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

TEST_F(AuthApiTest, HandlersOfOtherAreasAskForStepUpThroughTheState) {
  const std::string token = sign_in();
  auto principal = identity::session_from_token(env_.ctx(), token).value();
  api::Principal p;
  p.user = principal.user;
  p.organisation = principal.organisation;
  p.session = principal.session;
  EXPECT_TRUE(require_step_up(*state_, p).has_value());  // just signed in
  env_.clock().advance(std::chrono::seconds(600));
  p.session->reauthenticated_at = p.session->created_at;
  EXPECT_EQ(require_step_up(*state_, p).error().code, "step_up_required");
  EXPECT_EQ(require_step_up(*api::testing::test_state(), p).error().code, "internal");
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
  EXPECT_EQ(api_error_of(identity::session_from_token(env_.ctx(), token).error()).code, "unauthenticated");
  auto again = send("POST", "/v1/auth/logout", Headers{{"authorization", "Bearer " + token}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(body_json(again), boost::json::parse("{}"));
  EXPECT_TRUE(set_cookies(again).empty());
}

// The login cookie's token in an answer's Set-Cookie headers.
std::string login_cookie_of(const std::vector<std::string>& cookies) {
  for (const auto& c : cookies) {
    if (c.starts_with("ruk_login=")) return c.substr(10, c.find(';') - 10);
  }
  return {};
}

TEST_F(AuthApiTest, PasskeySignInHidesUnknownPeople) {
  auto unknown = send("POST", "/v1/auth/login/passkey/options", {},
                      R"({"organisation_slug":"nobody","email":"x@y"})");
  ASSERT_EQ(unknown.status, 200);
  auto options = body_json(unknown).at("public_key").as_object();
  EXPECT_EQ(options.at("challenge").as_string().size(), 43u);
  EXPECT_EQ(options.at("rpId"), "ruk.example");
  EXPECT_EQ(options.at("timeout"), 300000);
  EXPECT_EQ(options.at("userVerification"), "required");
  EXPECT_TRUE(options.at("allowCredentials").as_array().empty());
  const std::string flow = login_cookie_of(set_cookies(unknown));
  ASSERT_FALSE(flow.empty());
  auto finish = send("POST", "/v1/auth/login/passkey/verify", Headers{{"cookie", "ruk_login=" + flow}},
                     R"({"credential":{"challenge":"anything"}})");
  EXPECT_EQ(finish.status, 401);
  EXPECT_EQ(body_json(finish).at("error").at("code"), "invalid_credentials");
  EXPECT_EQ(send("POST", "/v1/auth/login/passkey/verify", {}, R"({"credential":{}})").status, 409);
  EXPECT_EQ(send("POST", "/v1/auth/login/passkey/options", {},
                 R"({"organisation_slug":"acme","email":"x@y","code_challenge":"c"})").status, 422);
}

TEST_F(AuthApiTest, PasskeySignInOfAKnownPerson) {
  env_.provider->people["subject-1"].passkeys = {"laptop"};
  auto start = send("POST", "/v1/auth/login/passkey/options", {},
                    R"({"organisation_slug":"acme","email":"jane@acme.example"})");
  ASSERT_EQ(start.status, 200);
  const std::string challenge(body_json(start).at("public_key").at("challenge").as_string());
  EXPECT_TRUE(challenge.starts_with("challenge-"));
  const std::string flow = login_cookie_of(set_cookies(start));
  auto done = send("POST", "/v1/auth/login/passkey/verify", Headers{{"cookie", "ruk_login=" + flow}},
                   R"({"credential":{"challenge":")" + challenge + "\"}}");
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(body_json(done).at("status"), "signed_in");
  // The flow is used up.
  EXPECT_EQ(send("POST", "/v1/auth/login/passkey/verify", Headers{{"cookie", "ruk_login=" + flow}},
                 R"({"credential":{"challenge":")" + challenge + "\"}}").status, 409);

  env_.organisation.login_config.passkey_enabled = false;
  env_.save_organisation();
  EXPECT_EQ(send("POST", "/v1/auth/login/passkey/options", {}, R"({"organisation_slug":"acme","email":"x@y"})").status,
            403);
}

TEST_F(AuthApiTest, SecondFactorEnrolmentDuringSignIn) {
  env_.organisation.login_config.mfa_required = true;
  env_.save_organisation();
  auto first = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(body_json(first), boost::json::parse(R"({"status":"mfa_setup_required","mfa_methods":["totp"]})"));
  const std::string flow = login_cookie_of(set_cookies(first));
  ASSERT_FALSE(flow.empty());
  Headers cookie{{"cookie", "ruk_login=" + flow}};

  auto setup = send("POST", "/v1/auth/login/mfa/totp/setup", cookie);
  ASSERT_EQ(setup.status, 200);
  const std::string uri(body_json(setup).at("uri").as_string());
  EXPECT_TRUE(uri.starts_with("otpauth://totp/Ruk:jane%40acme.example%20%28Acme%29?secret=SECRET")) << uri;
  EXPECT_TRUE(uri.ends_with("&digits=6&issuer=Ruk")) << uri;

  auto wrong = send("POST", "/v1/auth/login/mfa/totp", cookie, R"({"code":"000000"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "invalid_code");
  auto right = send("POST", "/v1/auth/login/mfa/totp", cookie, R"({"code":"123456"})");
  ASSERT_EQ(right.status, 200);
  EXPECT_EQ(body_json(right).at("status"), "signed_in");
  auto cookies = set_cookies(right);
  EXPECT_TRUE(cookies.front().starts_with("ruk_session_org-1="));
  EXPECT_EQ(cookies.back(), "ruk_login=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
  EXPECT_EQ(send("POST", "/v1/auth/login/mfa/totp/setup", cookie).status, 409);
}

TEST_F(AuthApiTest, GuessingSecondFactorFlowsIsLimited) {
  for (int i = 0; i < 30; ++i) {
    auto r = send("POST", "/v1/auth/login/mfa/totp", {}, R"({"code":"1"})");
    ASSERT_EQ(r.status, 409);
    EXPECT_EQ(body_json(r).at("error").at("code"), "login_expired");
  }
  EXPECT_EQ(send("POST", "/v1/auth/login/mfa/totp", {}, R"({"code":"1"})").status, 429);
}

TEST_F(AuthApiTest, PasswordResetSendsASealedLinkOnlyForKnownPeople) {
  const std::string known = R"({"organisation_slug":"acme","email":"JANE@acme.example"})";
  auto no_email = send("POST", "/v1/auth/password-reset", {}, known);
  EXPECT_EQ(no_email.status, 503);
  EXPECT_EQ(body_json(no_email).at("error").at("code"), "email_unavailable");

  env_.ctx().email_available = [] { return true; };
  auto unknown = send("POST", "/v1/auth/password-reset", {}, R"({"organisation_slug":"acme","email":"x@y"})");
  EXPECT_EQ(unknown.status, 202);
  EXPECT_TRUE(env_.stores().outbox->events().empty());
  EXPECT_EQ(send("POST", "/v1/auth/password-reset", {}, R"({"organisation_slug":"a","email":"b","return_to":"/"})").status,
            422);

  ASSERT_EQ(send("POST", "/v1/auth/password-reset", {}, known).status, 202);
  auto events = env_.stores().outbox->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subject, "ruk.events.v1.user.password_reset_requested");
  ASSERT_TRUE(events[1].email.has_value());
  auto request = env_.open_email_request(events[1].email->id, events[1].email->sealed);
  ASSERT_TRUE(request.has_value());
  auto parsed = boost::json::parse(*request).as_object();
  EXPECT_EQ(parsed.at("template"), "password-reset");
  const std::string code = env_.provider->last_reset_code();  // holds "/", "+" and a space
  std::string encoded;
  for (char c : code) encoded += c == '/' ? std::string("%2F") : c == '+' ? std::string("%2B") : c == ' ' ? "+" : std::string(1, c);
  EXPECT_EQ(std::string(parsed.at("vars").at("reset_url").as_string()),
            "https://ruk.example/password/reset/acme?user=user-1&code=" + encoded);

  const std::string token = sign_in();
  auto short_pw = send("POST", "/v1/auth/password-reset/complete", {},
                       R"({"organisation_slug":"acme","user_id":"user-1","code":"x","new_password":"1234567"})");
  EXPECT_EQ(short_pw.status, 422);
  EXPECT_EQ(body_json(short_pw).at("error").at("reason"), "password_too_short");
  auto wrong = send("POST", "/v1/auth/password-reset/complete", {},
                    R"({"organisation_slug":"acme","user_id":"user-1","code":"nope","new_password":"new password"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "link_invalid");
  boost::json::object completion{{"organisation_slug", "acme"}, {"user_id", "user-1"}, {"code", code},
                                 {"new_password", "new password"}};
  EXPECT_EQ(send("POST", "/v1/auth/password-reset/complete", {}, boost::json::serialize(completion)).status, 204);
  EXPECT_EQ(api_error_of(identity::session_from_token(env_.ctx(), token).error()).code, "unauthenticated");
}

TEST_F(AuthApiTest, InvitationAcceptanceThenFirstPassword) {
  env_.user.status = store::UserStatus::kInvited;
  env_.save_user();
  env_.provider->people["subject-1"].password.reset();
  const std::string accept = R"({"organisation_slug":"acme","user_id":"user-1","code":"invite-code","kind":"invite"})";
  EXPECT_EQ(send("POST", "/v1/auth/invite/accept", {}, R"({"organisation_slug":"acme","user_id":"user-1",)"
                                                       R"("code":"c","kind":"accept"})").status, 422);
  auto wrong = send("POST", "/v1/auth/invite/accept", {},
                    R"({"organisation_slug":"acme","user_id":"user-1","code":"bad","kind":"invite"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "link_invalid");

  auto accepted = send("POST", "/v1/auth/invite/accept", {}, accept);
  ASSERT_EQ(accepted.status, 200);
  EXPECT_EQ(body_json(accepted),
            boost::json::parse(R"({"organisation_name":"Acme","organisation_slug":"acme","email":"jane@acme.example",)"
                               R"("display_name":"Jane","methods":{"password":true,"magic_link":true,"passkey":true}})"));
  const std::string flow = login_cookie_of(set_cookies(accepted));
  ASSERT_FALSE(flow.empty());
  EXPECT_EQ(send("POST", "/v1/auth/invite/accept", {}, accept).status, 401);  // already active

  auto short_pw = send("POST", "/v1/auth/invite/password", {}, R"({"password":"1234567"})");
  EXPECT_EQ(body_json(short_pw).at("error").at("reason"), "password_too_short");
  EXPECT_EQ(send("POST", "/v1/auth/invite/password", {}, R"({"password":"long enough"})").status, 409);
  Headers cookie{{"cookie", "ruk_login=" + flow}};
  auto too_long_name = send("POST", "/v1/auth/invite/passkey/verify", cookie,
                            R"({"passkey_id":"p","credential":{},"name":")" + std::string(61, 'n') + "\"}");
  EXPECT_EQ(too_long_name.status, 422);
  EXPECT_EQ(body_json(too_long_name).at("error").at("reason"), "too_long");
  auto signed_in = send("POST", "/v1/auth/invite/password", cookie, R"({"password":"long enough"})");
  ASSERT_EQ(signed_in.status, 200);
  EXPECT_EQ(body_json(signed_in).at("status"), "signed_in");
  EXPECT_EQ(send("POST", "/v1/auth/invite/password", cookie, R"({"password":"long enough"})").status, 409);
}

TEST_F(AuthApiTest, MagicLinkSignIn) {
  env_.ctx().email_available = [] { return true; };
  auto unknown_org = send("POST", "/v1/auth/login/magic-link", {}, R"({"organisation_slug":"none","email":"x@y"})");
  EXPECT_EQ(unknown_org.status, 202);
  EXPECT_EQ(api::testing::body_text(unknown_org), "{}");
  EXPECT_TRUE(env_.stores().outbox->events().empty());
  auto unknown_person = send("POST", "/v1/auth/login/magic-link", {}, R"({"organisation_slug":"acme","email":"x@y"})");
  EXPECT_EQ(unknown_person.status, 202);
  EXPECT_EQ(env_.stores().outbox->events().size(), 1u);  // the request is recorded without a person

  auto requested = send("POST", "/v1/auth/login/magic-link", {},
                        R"({"organisation_slug":"acme","email":"jane@acme.example","return_to":"/inbox"})");
  ASSERT_EQ(requested.status, 202);
  const std::string flow = login_cookie_of(set_cookies(requested));
  auto events = env_.stores().outbox->events();
  ASSERT_EQ(events.size(), 3u);
  auto email = boost::json::parse(*env_.open_email_request(events[2].email->id, events[2].email->sealed));
  const std::string link(email.at("vars").at("magic_link_url").as_string());
  EXPECT_TRUE(link.starts_with("https://ruk.example/login/acme/magic?code=link-")) << link;
  EXPECT_TRUE(link.ends_with("%2B%2F+x")) << link;

  const std::string code = env_.provider->last_link_code();
  Headers cookie{{"cookie", "ruk_login=" + flow}};
  EXPECT_EQ(send("POST", "/v1/auth/login/magic-link/verify", {}, R"({"organisation_slug":"acme","code":"c"})").status,
            409);
  auto wrong = send("POST", "/v1/auth/login/magic-link/verify", cookie, R"({"organisation_slug":"acme","code":"c"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_json(wrong).at("error").at("code"), "link_invalid");
  boost::json::object verify{{"organisation_slug", "acme"}, {"code", code}};
  auto done = send("POST", "/v1/auth/login/magic-link/verify", cookie, boost::json::serialize(verify));
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(body_json(done).at("return_to"), "/inbox");
  auto again = send("POST", "/v1/auth/login/magic-link/verify", cookie, boost::json::serialize(verify));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(body_json(again).at("error").at("code"), "link_other_browser");
}

TEST_F(AuthApiTest, MagicLinkOfAFlowWaitingForASecondFactorIsFromAnotherBrowser) {
  env_.ctx().email_available = [] { return true; };
  env_.organisation.login_config.mfa_required = true;
  env_.save_organisation();
  auto requested = send("POST", "/v1/auth/login/magic-link", {}, R"({"organisation_slug":"acme","email":"jane@acme.example"})");
  Headers cookie{{"cookie", "ruk_login=" + login_cookie_of(set_cookies(requested))}};
  boost::json::object verify{{"organisation_slug", "acme"}, {"code", env_.provider->last_link_code()}};
  auto first = send("POST", "/v1/auth/login/magic-link/verify", cookie, boost::json::serialize(verify));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(body_json(first).at("status"), "mfa_setup_required");
  auto again = send("POST", "/v1/auth/login/magic-link/verify", cookie, boost::json::serialize(verify));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(body_json(again).at("error").at("code"), "link_other_browser");
}

TEST_F(AuthApiTest, MagicLinkForTheDesktopApp) {
  env_.ctx().email_available = [] { return true; };
  auto requested = send("POST", "/v1/auth/login/magic-link", {},
                        R"({"organisation_slug":"acme","email":"jane@acme.example","code_challenge":")" +
                            identity::pkce_challenge("v") + "\"}");
  ASSERT_EQ(requested.status, 202);
  EXPECT_TRUE(set_cookies(requested).empty());
  EXPECT_EQ(body_json(requested).at("flow_token").as_string().size(), 43u);
  auto events = env_.stores().outbox->events();
  auto email = boost::json::parse(*env_.open_email_request(events.back().email->id, events.back().email->sealed));
  EXPECT_TRUE(std::string(email.at("vars").at("magic_link_url").as_string()).starts_with("https://ruk.example/native/login/acme/magic?code="));
}

TEST_F(AuthApiTest, OverTlsTheCookiesTakeTheHostForm) {
  env_.ctx().settings.secure_cookies = true;
  auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
  ASSERT_EQ(r.status, 200);
  auto cookies = set_cookies(r);
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_TRUE(cookies[0].starts_with("__Host-ruk_session_org-1=")) << cookies[0];
  EXPECT_TRUE(cookies[0].ends_with("; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=43200")) << cookies[0];
  EXPECT_EQ(cookies[1], "__Host-ruk_org=org-1; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=2592000");
  EXPECT_EQ(cookies[2], "__Host-ruk_login=; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=0");
}

// Guards the limit of ten organisations per browser: the last one in the order is signed out.
TEST_F(AuthApiTest, AnEleventhOrganisationSignsOutTheLastInTheOrder) {
  std::string cookie_header = "ruk_org=";
  for (int i = 0; i < 10; ++i) cookie_header += (i ? "." : "") + std::string("o") + std::to_string(i);
  for (int i = 0; i < 10; ++i) cookie_header += "; ruk_session_o" + std::to_string(i) + "=t" + std::to_string(i);
  auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})",
                          Headers{{"cookie", cookie_header}});
  ASSERT_EQ(r.status, 200);
  auto cookies = set_cookies(r);
  ASSERT_EQ(cookies.size(), 4u);
  EXPECT_EQ(cookies[0], "ruk_session_o9=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
  EXPECT_TRUE(cookies[1].starts_with("ruk_session_org-1="));
  EXPECT_EQ(cookies[2], "ruk_org=org-1.o0.o1.o2.o3.o4.o5.o6.o7.o8; HttpOnly; SameSite=Lax; Path=/; Max-Age=2592000");
}

// Guards against a listing that looks up (and touches) a session per cookie: a browser sending
// many session cookies costs at most the device limit of lookups, each token looked up once.
TEST_F(AuthApiTest, DeviceListingLooksUpAtMostTheDeviceLimitOfSessionsOnce) {
  const std::string token = sign_in();
  std::string cookie_header = "ruk_org=org-1; ruk_session=" + token + "; ruk_session_org-1=" + token;
  for (int i = 0; i < 30; ++i) cookie_header += "; ruk_session_junk" + std::to_string(i) + "=nothing" + std::to_string(i);
  env_.stores().sessions->get_calls = 0;
  auto listed = send("GET", "/v1/auth/sessions", Headers{{"cookie", cookie_header}});
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(body_json(listed).at("items").as_array().size(), 1u);
  EXPECT_EQ(env_.stores().sessions->get_calls, static_cast<int>(kDeviceOrganisationLimit));
}

TEST_F(AuthApiTest, LegacySessionCookieMovesToItsOrganisation) {
  const std::string token = sign_in();
  auto listed = send("GET", "/v1/auth/sessions", Headers{{"cookie", "ruk_session=" + token}});
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(body_json(listed).at("items").as_array().size(), 1u);
  auto cookies = set_cookies(listed);
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0], "ruk_session=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
  EXPECT_TRUE(cookies[1].starts_with("ruk_session_org-1=" + token + ";"));
  EXPECT_EQ(cookies[2], "ruk_org=org-1; HttpOnly; SameSite=Lax; Path=/; Max-Age=2592000");
}

TEST_F(AuthApiTest, LogoutNamingAnotherOrganisationEndsNothing) {
  const std::string token = sign_in();
  auto out = send("POST", "/v1/auth/logout",
                  Headers{{"cookie", "ruk_session_org-1=" + token}, {"ruk-organisation", "org-2"}});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(api::testing::body_text(out), "{}");
  EXPECT_TRUE(set_cookies(out).empty());
  EXPECT_TRUE(identity::session_from_token(env_.ctx(), token).has_value());
}

TEST_F(AuthApiTest, IssuerBearerTokensNeedAnApiAudience) {
  OidcTokenVerifier without(ctx_);
  EXPECT_FALSE(without.has_api_audience());
  env_.ctx().oidc = std::make_shared<identity::OidcClient>(
      identity::OidcClientConfig{.issuer = env_.issuer().issuer(),
                                 .client_id = "ruk-web",
                                 .redirect_uri = "https://ruk.example/api/v1/auth/callback",
                                 .api_audiences = {"api://ruk"},
                                 .client_secret = std::nullopt,
                                 .internal_issuer = std::nullopt},
      std::make_shared<identity::CurlHttpFetcher>(), std::make_shared<SystemClock>(), std::make_shared<SystemClock>());
  OidcTokenVerifier with(ctx_);
  EXPECT_TRUE(with.has_api_audience());
  const std::int64_t now = SystemClock().now().unix_seconds();
  auto token = env_.signer().sign(
      boost::json::object{{"iss", env_.issuer().issuer()}, {"sub", "subject-1"}, {"aud", "api://ruk"}, {"exp", now + 60}});
  auto claims = with.validate_issuer_token(token);
  ASSERT_TRUE(claims.has_value()) << claims.error();
  EXPECT_EQ(claims->at("sub"), "subject-1");
  auto other = env_.signer().sign(
      boost::json::object{{"iss", env_.issuer().issuer()}, {"sub", "s"}, {"aud", "ruk-web"}, {"exp", now + 60}});
  EXPECT_FALSE(with.validate_issuer_token(other).has_value());
}

TEST_F(AuthApiTest, StepUpAttemptsAreLimitedAndChallengesBelongToTheirSession) {
  env_.provider->people["subject-1"].passkeys = {"key"};
  const std::string first = sign_in();
  const std::string second = sign_in();
  Headers a{{"authorization", "Bearer " + first}};
  Headers b{{"authorization", "Bearer " + second}};
  auto started = send("POST", "/v1/auth/step-up/passkey/start", a);
  ASSERT_EQ(started.status, 200);
  const std::string challenge(body_json(started).at("public_key").at("challenge").as_string());
  auto from_other = send("POST", "/v1/auth/step-up/passkey/finish", b, R"({"credential":{"challenge":")" + challenge + "\"}}");
  EXPECT_EQ(from_other.status, 401);
  EXPECT_EQ(body_json(from_other).at("error").at("code"), "step_up_failed");

  for (int i = 0; i < 10; ++i) ASSERT_EQ(send("POST", "/v1/auth/step-up/password", a, R"({"password":"x"})").status, 401);
  auto limited = send("POST", "/v1/auth/step-up/password", a, R"({"password":"correct horse"})");
  EXPECT_EQ(limited.status, 429);
}

TEST_F(AuthApiTest, SecondFactorPasskeyAndBodiesThatDoNotFit) {
  env_.organisation.login_config.mfa_required = true;
  env_.save_organisation();
  env_.provider->people["subject-1"].passkeys = {"key"};
  env_.provider->people["subject-1"].passkey_user_verified = false;
  auto first = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"correct horse"})");
  ASSERT_EQ(body_json(first).at("status"), "mfa_required");
  Headers cookie{{"cookie", "ruk_login=" + login_cookie_of(set_cookies(first))}};
  auto extra = send("POST", "/v1/auth/login/mfa/passkey/verify", cookie, R"({"credential":{},"id":"x"})");
  EXPECT_EQ(extra.status, 422);
  EXPECT_EQ(body_json(extra).at("error").at("code"), "invalid_body");
  auto one = send("POST", "/v1/auth/login/mfa/passkey/options", cookie);
  ASSERT_EQ(one.status, 200);
  const std::string stale(body_json(one).at("public_key").at("challenge").as_string());
  auto two = send("POST", "/v1/auth/login/mfa/passkey/options", cookie);
  ASSERT_EQ(two.status, 200);
  const std::string fresh(body_json(two).at("public_key").at("challenge").as_string());
  // Only the later challenge can be answered.
  EXPECT_EQ(send("POST", "/v1/auth/login/mfa/passkey/verify", cookie,
                 R"({"credential":{"challenge":")" + stale + "\"}}").status, 401);
  auto done = send("POST", "/v1/auth/login/mfa/passkey/verify", cookie, R"({"credential":{"challenge":")" + fresh + "\"}}");
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(body_json(done).at("status"), "signed_in");
}

TEST_F(AuthApiTest, NativeGrantBodiesThatDoNotFit) {
  const std::string token = sign_in();
  Headers bearer{{"authorization", "Bearer " + token}};
  const std::string challenge = identity::pkce_challenge("v");
  for (const std::string& body : {R"({"challenge":")" + challenge + "\"}",
                                 R"({"code_challenge":")" + challenge + R"(","extra":1})"}) {
    auto r = send("POST", "/v1/auth/native/grants", bearer, body);
    EXPECT_EQ(r.status, 422) << body;
    EXPECT_EQ(body_json(r).at("error").at("code"), "invalid_body");
  }
  auto padded = send("POST", "/v1/auth/native/grants", bearer, R"({"code_challenge":")" + challenge.substr(0, 42) + "=\"}");
  EXPECT_EQ(body_json(padded).at("error").at("code"), "validation_failed");
}

class ExternalIssuerApiTest : public AuthApiTest {
 protected:
  ExternalIssuerApiTest() {
    env_.ctx().settings.mode = identity::AuthMode::kExternal;
    env_.ctx().settings.single_organisation = "acme";
  }
  // Plays the browser at the issuer: follows the authorisation URL and signs `subject` in there.
  std::string issuer_callback_query(const std::string& authorize_url, const std::string& subject) {
    identity::HttpRequest get;
    get.url = authorize_url;
    auto answer = identity::CurlHttpFetcher().fetch(get).value();
    const std::string location(*answer.header("location"));
    const std::string id = location.substr(location.find("authRequest=") + 12);
    const std::string callback = *env_.issuer().complete_authorization(id, subject);
    return callback.substr(callback.find('?'));
  }
  std::string start_flow(const std::string& target, std::string* flow_token) {
    auto started = send("GET", target);
    EXPECT_EQ(started.status, 302);
    *flow_token = login_cookie_of(set_cookies(started));
    return std::string(*started.headers.get("location"));
  }
};

TEST_F(ExternalIssuerApiTest, StartRefusalsRedirectWithACode) {
  EXPECT_EQ(send("GET", "/v1/auth/login/acme/start?return_to=//evil").headers.get("location"),
            "/login/acme?error=invalid_return_to");
  EXPECT_EQ(send("GET", "/v1/auth/login/nobody/start").headers.get("location"), "/login?error=organisation_not_found");
  EXPECT_EQ(send("GET", "/v1/auth/login/acme/start?return_to=%2Fa&return_to=%2Fb").status, 400);
  env_.ctx().settings.mode = identity::AuthMode::kZitadel;
  auto zitadel = send("GET", "/v1/auth/login/ACME/start");
  EXPECT_EQ(zitadel.headers.get("location"), "/login/acme?error=sso_failed");
  EXPECT_TRUE(set_cookies(zitadel).empty());
}

TEST_F(ExternalIssuerApiTest, SignInThroughTheIssuerLinksByVerifiedEmail) {
  env_.user.identity.reset();
  env_.save_user();
  env_.issuer().set_id_token_claims({{"email", "Jane@Acme.example"}, {"email_verified", true}});
  std::string flow;
  const std::string authorize = start_flow("/v1/auth/login/acme/start?return_to=%2Fspaces", &flow);
  EXPECT_TRUE(authorize.starts_with(env_.issuer().issuer() + "/authorize?response_type=code&"));
  const std::string query = issuer_callback_query(authorize, "issuer-sub-9");

  auto no_cookie = send("GET", "/v1/auth/callback" + query);
  EXPECT_EQ(no_cookie.headers.get("location"), "/login?error=sso_state_invalid");
  EXPECT_EQ(set_cookies(no_cookie).front(), "ruk_login=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");

  auto done = send("GET", "/v1/auth/callback" + query, Headers{{"cookie", "ruk_login=" + flow}});
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(done.headers.get("location"), "/spaces");
  auto cookies = set_cookies(done);
  ASSERT_GE(cookies.size(), 2u);
  EXPECT_TRUE(cookies[1].starts_with("ruk_session_org-1="));
  auto linked = env_.stores().users->get_user("org-1", "user-1").value();
  EXPECT_EQ(linked->identity, (store::UserIdentity{env_.issuer().issuer(), "issuer-sub-9"}));
}

TEST_F(ExternalIssuerApiTest, CallbackFailures) {
  std::string flow;
  const std::string authorize = start_flow("/v1/auth/login/acme/start", &flow);
  Headers cookie{{"cookie", "ruk_login=" + flow}};
  EXPECT_EQ(send("GET", "/v1/auth/callback?code=c&state=wrong&error=access_denied", cookie).headers.get("location"),
            "/login/acme?error=sso_state_invalid");
  const std::string query = issuer_callback_query(authorize, "someone-else");
  const std::string state = query.substr(query.find("state=") + 6);
  EXPECT_EQ(send("GET", "/v1/auth/callback?error=access_denied&state=" + state, cookie).headers.get("location"),
            "/login/acme?error=sso_denied");
  // A verified token for a person nobody linked, without an e-mail: not this organisation's person.
  EXPECT_EQ(send("GET", "/v1/auth/callback" + query, cookie).headers.get("location"),
            "/login/acme?error=sso_email_unverified");
}

TEST_F(ExternalIssuerApiTest, StepUpAtTheIssuerConfirmsTheSession) {
  auto issued = identity::issue_session(env_.ctx(), env_.user, env_.organisation, "oidc", {}, {},
                                        Instant::from_unix_seconds(0));
  ASSERT_TRUE(issued.has_value());
  Headers bearer{{"authorization", "Bearer " + issued->token}};
  auto refused = send("GET", "/v1/auth/step-up/issuer?return_to=%2F%2Fevil", bearer);
  EXPECT_EQ(refused.status, 422);
  auto started = send("GET", "/v1/auth/step-up/issuer?return_to=%2Fsettings%3Ftab%3Dx", bearer);
  ASSERT_EQ(started.status, 302);
  const std::string authorize(*started.headers.get("location"));
  EXPECT_TRUE(authorize.ends_with("&prompt=login&max_age=0")) << authorize;
  const std::string flow = login_cookie_of(set_cookies(started));
  Headers cookie{{"cookie", "ruk_login=" + flow}};

  const std::string other = issuer_callback_query(authorize, "subject-2");
  EXPECT_EQ(send("GET", "/v1/auth/callback" + other, cookie).headers.get("location"),
            "/settings?tab=x&step_up_error=step_up_other_account");
  const std::string mine = issuer_callback_query(authorize, "subject-1");
  EXPECT_EQ(send("GET", "/v1/auth/callback" + mine, cookie).headers.get("location"), "/settings?tab=x");
  auto session = env_.stores().sessions->raw(identity::session_token_hash(issued->token));
  EXPECT_EQ(session->reauthenticated_at, env_.clock().now());
}

class OrganisationSsoApiTest : public AuthApiTest {
 protected:
  OrganisationSsoApiTest() {
    store::IdpRecord okta;
    okta.id = "okta";
    okta.issuer_idp_id = "issuer-okta";
    okta.kind = store::IdpKind::kOidc;
    env_.organisation.login_config.identity_providers = {okta};
    env_.organisation.issuer_org_id = "issuer-acme";
    env_.save_organisation();
    env_.provider->checks_idp = "issuer-okta";
  }
  std::string start() {
    auto started = send("GET", "/v1/auth/sso/acme/okta/start?return_to=%2Fhome");
    EXPECT_EQ(started.status, 302);
    EXPECT_TRUE(std::string(*started.headers.get("location")).starts_with("https://idp.example/start?idp=issuer-okta"));
    return login_cookie_of(set_cookies(started));
  }
  void finished_intent(identity::IdpIntent intent) {
    intent.intent_id = "intent-1";
    intent.intent_token = "intent-token";
    intent.idp_id = "issuer-okta";
    env_.provider->intents["intent-1"] = std::move(intent);
  }
  Response callback(const std::string& flow, const std::string& query = "?id=intent-1&token=intent-token") {
    return send("GET", "/v1/auth/sso/intent" + query, Headers{{"cookie", "ruk_login=" + flow}});
  }
};

TEST_F(OrganisationSsoApiTest, StartRefusals) {
  EXPECT_EQ(send("GET", "/v1/auth/sso/acme/okta/start?return_to=%2F%2Fevil").headers.get("location"),
            "/login/acme?error=invalid_return_to");
  EXPECT_EQ(send("GET", "/v1/auth/sso/nobody/okta/start").headers.get("location"), "/login?error=organisation_not_found");
  EXPECT_EQ(send("GET", "/v1/auth/sso/ACME/other/start").headers.get("location"),
            "/login/acme?error=sso_provider_not_found");
}

TEST_F(OrganisationSsoApiTest, LinkedPersonSignsInWithoutSecondFactorAndUnconfirmed) {
  env_.organisation.login_config.mfa_required = true;
  env_.save_organisation();
  identity::IdpIntent intent;
  intent.linked_subject = "subject-1";
  finished_intent(intent);
  const std::string flow = start();
  auto done = callback(flow);
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(done.headers.get("location"), "/home");
  auto cookies = set_cookies(done);
  ASSERT_FALSE(cookies.empty());
  ASSERT_TRUE(cookies[0].starts_with("ruk_session_org-1="));
  const std::string token = cookies[0].substr(18, cookies[0].find(';') - 18);
  EXPECT_EQ(identity::session_from_token(env_.ctx(), token)->session.reauthenticated_at, Instant::from_unix_seconds(0));
}

TEST_F(OrganisationSsoApiTest, CallbackFailures) {
  auto no_flow = send("GET", "/v1/auth/sso/intent?id=intent-1&token=intent-token");
  EXPECT_EQ(no_flow.headers.get("location"), "/login?error=sso_state_invalid");
  EXPECT_EQ(set_cookies(no_flow), (std::vector<std::string>{"ruk_login=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0"}));
  const std::string flow = start();
  EXPECT_EQ(callback(flow, "?error=sso_denied&id=intent-1&token=intent-token").headers.get("location"),
            "/login/acme?error=sso_denied");
  EXPECT_EQ(callback(flow, "?id=intent-1").headers.get("location"), "/login/acme?error=sso_failed");

  // An existing person found by address is not linked without proof.
  identity::IdpIntent by_email;
  by_email.email = "jane@acme.example";
  by_email.email_verified = true;
  finished_intent(by_email);
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=sso_account_not_linked");
  // A Microsoft issuer's verified flag is not trusted for a plain OIDC provider.
  env_.organisation.login_config.identity_providers[0].issuer_url = "https://login.microsoftonline.com/tenant/v2.0";
  env_.save_organisation();
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=sso_email_unverified");
}

TEST_F(OrganisationSsoApiTest, IntentOfAnotherProviderOrADeactivatedPerson) {
  identity::IdpIntent intent;
  intent.linked_subject = "subject-1";
  finished_intent(intent);
  env_.provider->intents["intent-1"].idp_id = "issuer-other";
  const std::string flow = start();
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=sso_failed");
  env_.provider->intents["intent-1"].idp_id = "issuer-okta";
  env_.user.status = store::UserStatus::kDeactivated;
  env_.save_user();
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=user_deactivated");
}

TEST_F(OrganisationSsoApiTest, JustInTimeCreationFollowsTheAllowedDomains) {
  identity::IdpIntent intent;
  intent.email = "new.person@partner.example";
  intent.email_verified = true;
  finished_intent(intent);
  const std::string flow = start();
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=user_not_found");
  env_.organisation.login_config.jit_provisioning = true;
  env_.organisation.login_config.allowed_domains = {"acme.example"};
  env_.save_organisation();
  EXPECT_EQ(callback(flow).headers.get("location"), "/login/acme?error=domain_not_allowed");
  env_.organisation.login_config.allowed_domains.clear();
  env_.save_organisation();
  auto created = callback(flow);
  EXPECT_EQ(created.headers.get("location"), "/home");
  auto person = env_.stores().users->find_user_by_email("org-1", "new.person@partner.example").value();
  ASSERT_TRUE(person.has_value());
  EXPECT_EQ(person->display_name, "new.person");
  EXPECT_EQ(person->status, store::UserStatus::kActive);
}

class LocalOrganisationAuthApiTest : public AuthApiTest {
 protected:
  LocalOrganisationAuthApiTest() : AuthApiTest(IdentityTestEnv::Provider::kLocal) {}
};

TEST_F(LocalOrganisationAuthApiTest, SignInMethodsAreRefusedByName) {
  auto r = password_login(R"({"organisation_slug":"acme","email":"jane@acme.example","password":"x"})");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(body_json(r).at("error").at("code"), "method_disabled");
  auto passkey = send("POST", "/v1/auth/login/passkey/options", {}, R"({"organisation_slug":"acme","email":"x@y"})");
  EXPECT_EQ(passkey.status, 403);
  EXPECT_EQ(send("POST", "/v1/auth/login/mfa/totp", {}, R"({"code":"1"})").status, 409);
  auto reset = send("POST", "/v1/auth/password-reset", {}, R"({"organisation_slug":"acme","email":"x@y"})");
  EXPECT_EQ(reset.status, 422);
  EXPECT_EQ(body_json(reset).at("error").at("message"),
            "password reset is not supported by this installation's identity provider");
  auto invite = send("POST", "/v1/auth/invite/accept", {},
                     R"({"organisation_slug":"acme","user_id":"user-1","code":"c","kind":"invite"})");
  EXPECT_EQ(invite.status, 422);
  EXPECT_EQ(body_json(invite).at("error").at("message"),
            "user management is not supported by this installation's identity provider");
}

}  // namespace
}  // namespace ruk::api::auth
