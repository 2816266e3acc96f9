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
  ASSERT_TRUE(testing::store_error_of(loaded.error()).has_value());
  EXPECT_TRUE(testing::store_error_of(loaded.error())->is_transient());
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
  ASSERT_TRUE(token.has_value()) << auth_error_text(token.error());
  EXPECT_EQ(token->organisation_id, "org-1");
  EXPECT_EQ(token->expires_in, 720 * 60 - 10);
  EXPECT_EQ(refusal_of(session_from_token(env_.ctx(), session_.token).error()), Refusal::kUnauthenticated);
  auto moved = session_from_token(env_.ctx(), token->access_token);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(open_sealed_string(env_.ctx(), moved->session.token_hash, moved->session.refresh_token_enc), "r1");
  EXPECT_EQ(open_sealed_string(env_.ctx(), moved->session.token_hash, moved->session.id_token_enc), "id1");
  // Single use.
  EXPECT_EQ(refusal_of(redeem_native_grant(env_.ctx(), code, verifier_).error()), Refusal::kInvalidGrant);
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
  EXPECT_EQ(refusal_of(redeem_native_grant(env_.ctx(), wrong, std::string(43, 'w')).error()), Refusal::kInvalidGrant);
  EXPECT_EQ(refusal_of(redeem_native_grant(env_.ctx(), wrong, verifier_).error()), Refusal::kInvalidGrant);

  for (const std::string& bad : {std::string(42, 'v'), std::string(42, 'v') + "+", std::string(42, 'v') + "/"}) {
    auto code = create_native_grant(env_.ctx(), session_token_hash(session_.token), pkce_challenge(bad));
    auto refused = redeem_native_grant(env_.ctx(), *code, bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refusal_of(refused.error()), Refusal::kInvalidGrant);
  }

  const std::string late = grant();
  env_.clock().advance(121s);
  EXPECT_EQ(refusal_of(redeem_native_grant(env_.ctx(), late, verifier_).error()), Refusal::kInvalidGrant);
}

}  // namespace
}  // namespace ruk::identity
