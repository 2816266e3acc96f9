// Stored login flows and the desktop app's grants: sealing under the token's hash, expiry,
// reading the flow token, and single-use PKCE redemption that moves a session to a new token.
#include "ruk/core/identity/login_flows.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "identity_test_env.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/native_grants.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;
using testing::IdentityTestEnv;

class LoginFlowsTest : public ::testing::Test {
 protected:
  LoginFlow flow() { return new_login_flow("org-1", "/", env_.clock().now().unix_seconds()); }
  std::optional<LoginFlow> load(const std::string& token) {
    auto loaded = load_login_flow(env_.ctx(), token);
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::nullopt);
  }
  IdentityTestEnv env_;
};

TEST_F(LoginFlowsTest, FoundOnlyByItsToken) {
  const std::string token = random_url_token();
  ASSERT_TRUE(save_login_flow(env_.ctx(), token, flow()));
  EXPECT_EQ(load(token), flow());
  EXPECT_TRUE(env_.stores().flows->raw(sha256_hex(token)).has_value());
  EXPECT_EQ(load(random_url_token()), std::nullopt);
  EXPECT_EQ(load_login_flow(env_.ctx(), std::nullopt).value(), std::nullopt);

  // A row sealed for another token's hash does not open under this one.
  const std::string other = random_url_token();
  ASSERT_TRUE(save_login_flow(env_.ctx(), other, flow()));
  ASSERT_TRUE(env_.stores().flows->put_login_flow(sha256_hex(token), *env_.stores().flows->raw(sha256_hex(other)), 900s));
  EXPECT_EQ(load(token), std::nullopt);

  ASSERT_TRUE(discard_login_flow(env_.ctx(), other));
  EXPECT_EQ(load(other), std::nullopt);
  EXPECT_TRUE(discard_login_flow(env_.ctx(), other));  // deleting what is not there succeeds
}

// Guards against a flow outliving its creation by rewriting it.
TEST_F(LoginFlowsTest, RewritingDoesNotExtendTheFlowsLife) {
  const std::string token = random_url_token();
  auto f = flow();
  ASSERT_TRUE(save_login_flow(env_.ctx(), token, f));
  env_.clock().advance(800s);
  f.stage = LoginStage::kAwaitingMfa;
  ASSERT_TRUE(save_login_flow(env_.ctx(), token, f));
  env_.clock().advance(99s);
  EXPECT_TRUE(load(token).has_value());
  env_.clock().advance(1s);  // expires_at equals the current second
  EXPECT_EQ(load(token), std::nullopt);
}

TEST_F(LoginFlowsTest, StoreFailuresAreErrorsNotAbsence) {
  env_.stores().flows->faults = {.count = 1, .transient = true};
  auto loaded = load_login_flow(env_.ctx(), std::string("t"));
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, "unavailable");
}

TEST(LoginFlowToken, CookieWinsThenTheHeader) {
  api::Headers both{{"cookie", "ruk_login=from-cookie"}, {"ruk-login-flow", "from-header"}};
  EXPECT_EQ(login_flow_token(both, false), "from-cookie");
  // Over TLS only the __Host- name is read.
  EXPECT_EQ(login_flow_token(both, true), "from-header");
  EXPECT_EQ(login_flow_token(api::Headers{{"cookie", "__Host-ruk_login=x"}}, true), "x");
  EXPECT_EQ(login_flow_token(api::Headers{{"ruk-login-flow", "  t1  "}}, false), "t1");
  EXPECT_EQ(login_flow_token(api::Headers{{"ruk-login-flow", "   "}}, false), std::nullopt);
  EXPECT_EQ(login_flow_token(api::Headers{{"ruk-login-flow", "t\xc3\xa9"}}, false), std::nullopt);
  auto headers = sign_in_headers(true, "tok");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"cache-control", "no-store"}));
  EXPECT_EQ(headers[1].second, "__Host-ruk_login=tok; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=900");
}

class NativeGrantTest : public ::testing::Test {
 protected:
  NativeGrantTest() {
    auto issued = issue_session(env_.ctx(), env_.user, env_.organisation, "password",
                                {.refresh_token = "r1", .id_token = "id1"}, {}, env_.clock().now());
    session_ = *issued;
  }
  std::string grant() {
    auto code = create_native_grant(env_.ctx(), session_token_hash(session_.token), pkce_challenge(verifier_));
    EXPECT_TRUE(code.has_value());
    return *code;
  }

  IdentityTestEnv env_;
  IssuedSession session_;
  const std::string verifier_ = std::string(43, 'v') + "-._~";
};

TEST_F(NativeGrantTest, RedemptionMovesTheSessionToANewToken) {
  const std::string code = grant();
  EXPECT_EQ(code.size(), 43u);
  env_.clock().advance(10s);
  auto token = redeem_native_grant(env_.ctx(), code, verifier_);
  ASSERT_TRUE(token.has_value()) << token.error().message;
  EXPECT_EQ(token->organisation_id, "org-1");
  EXPECT_EQ(token->expires_in, 720 * 60 - 10);
  EXPECT_EQ(session_from_token(env_.ctx(), session_.token).error().code, "unauthenticated");
  auto moved = session_from_token(env_.ctx(), token->access_token);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(open_sealed_string(env_.ctx(), moved->session.token_hash, moved->session.refresh_token_enc), "r1");
  EXPECT_EQ(open_sealed_string(env_.ctx(), moved->session.token_hash, moved->session.id_token_enc), "id1");
  // Single use.
  EXPECT_EQ(redeem_native_grant(env_.ctx(), code, verifier_).error().code, "invalid_grant");
}

// Guards single use under concurrency: of two redemptions of one code, one wins.
TEST_F(NativeGrantTest, ConcurrentRedemptionsYieldOneToken) {
  const std::string code = grant();
  std::atomic<int> redeemed{0};
  std::thread a([&] { redeemed += redeem_native_grant(env_.ctx(), code, verifier_).has_value() ? 1 : 0; });
  std::thread b([&] { redeemed += redeem_native_grant(env_.ctx(), code, verifier_).has_value() ? 1 : 0; });
  a.join();
  b.join();
  EXPECT_EQ(redeemed.load(), 1);
}

TEST_F(NativeGrantTest, EveryRefusalIsTheSameAndConsumesTheCode) {
  const std::string wrong = grant();
  EXPECT_EQ(redeem_native_grant(env_.ctx(), wrong, std::string(43, 'w')).error().code, "invalid_grant");
  EXPECT_EQ(redeem_native_grant(env_.ctx(), wrong, verifier_).error().code, "invalid_grant");

  for (const std::string& bad : {std::string(42, 'v'), std::string(42, 'v') + "+", std::string(42, 'v') + "/"}) {
    auto code = create_native_grant(env_.ctx(), session_token_hash(session_.token), pkce_challenge(bad));
    auto refused = redeem_native_grant(env_.ctx(), *code, bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().status, 400);
    EXPECT_EQ(refused.error().message, "the sign-in code is invalid or has expired, sign in again");
  }

  const std::string late = grant();
  env_.clock().advance(121s);
  EXPECT_EQ(redeem_native_grant(env_.ctx(), late, verifier_).error().code, "invalid_grant");
}

}  // namespace
}  // namespace ruk::identity
