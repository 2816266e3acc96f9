// Sessions: issuing, resolving a token, expiry, the once-per-interval touch and the refresh of
// the issuer's sealed tokens, including the failures the refresh must survive.
#include "ruk/core/identity/sessions.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <thread>

#include "identity_test_env.hpp"
#include "ruk/core/identity/sealing.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;
using testing::IdentityTestEnv;

class SessionsTest : public ::testing::Test {
 protected:
  IssuedSession issue(IssuerTokens tokens = {}, boost::json::object claims = {}) {
    auto issued = issue_session(env_.ctx(), env_.user, env_.organisation, "password", tokens, claims, env_.clock().now());
    EXPECT_TRUE(issued.has_value());
    return *issued;
  }
  store::SessionRecord stored(const IssuedSession& s) { return *env_.stores().sessions->raw(session_token_hash(s.token)); }
  std::optional<std::string> refresh_token_of(const IssuedSession& s) {
    auto record = stored(s);
    return open_sealed_string(env_.ctx(), record.token_hash, record.refresh_token_enc);
  }

  IdentityTestEnv env_;
};

TEST_F(SessionsTest, IssuedTokenResolvesToItsCaller) {
  env_.organisation.login_config.session_ttl_minutes = 90;
  env_.save_organisation();
  auto s = issue();
  EXPECT_EQ(s.token.size(), 43u);
  EXPECT_EQ(s.organisation_id, "org-1");
  EXPECT_EQ(s.lifetime_minutes, 90u);
  auto record = stored(s);
  EXPECT_EQ(record.subject, "subject-1");
  EXPECT_EQ(record.auth_method, "password");
  EXPECT_EQ(record.reauthenticated_at, record.created_at);

  auto caller = session_from_token(env_.ctx(), s.token);
  ASSERT_TRUE(caller.has_value());
  EXPECT_EQ(caller->user.id, "user-1");
  EXPECT_EQ(caller->organisation.id, "org-1");
}

// Guards against a near-miss token finding, or touching, the real session.
TEST_F(SessionsTest, UnknownAndExpiredTokensAreUnauthenticated) {
  auto s = issue();
  std::string other = s.token;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  env_.clock().advance(600s);
  auto refused = session_from_token(env_.ctx(), other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refusal_of(refused.error()), Refusal::kUnauthenticated);
  EXPECT_EQ(stored(s).checked_at, stored(s).created_at);

  env_.clock().set(stored(s).expires_at);  // expiry equal to now is expired
  EXPECT_EQ(refusal_of(session_from_token(env_.ctx(), s.token).error()), Refusal::kUnauthenticated);
}

TEST_F(SessionsTest, SessionWithoutRefreshTokenEndsWithItsIdToken) {
  const std::int64_t exp = env_.clock().now().unix_seconds() + 120;
  auto s = issue({}, boost::json::object{{"exp", exp}});
  EXPECT_EQ(stored(s).expires_at, Instant::from_unix_seconds(exp));
  EXPECT_EQ(s.lifetime_minutes, 2u);
  // A float exp is ignored; with a refresh token the organisation's lifetime holds.
  auto f = issue({}, boost::json::object{{"exp", static_cast<double>(exp)}});
  EXPECT_EQ(f.lifetime_minutes, 720u);
  auto r = issue({.refresh_token = "r1", .id_token = std::nullopt}, boost::json::object{{"exp", exp}});
  EXPECT_EQ(r.lifetime_minutes, 720u);
  // Authentication long ago (single sign-on) leaves the session unconfirmed.
  auto sso = issue_session(env_.ctx(), env_.user, env_.organisation, "sso:x", {}, {}, Instant::from_unix_seconds(0));
  ASSERT_TRUE(sso.has_value());
  EXPECT_EQ(stored(*sso).reauthenticated_at, Instant::from_unix_seconds(0));
}

TEST_F(SessionsTest, TouchRefreshesOncePerInterval) {
  env_.answer_tokens({{"access_token", "a2"}, {"refresh_token", "r2"}});
  auto s = issue({.refresh_token = "r1", .id_token = std::nullopt});
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 0);  // within the interval: no touch, no refresh

  env_.clock().advance(300s);
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 1);
  EXPECT_EQ(stored(s).checked_at, env_.clock().now());
  EXPECT_EQ(refresh_token_of(s), "r2");
  auto form = env_.issuer().token_requests().back().form;
  EXPECT_EQ(form, (FormPairs{{"grant_type", "refresh_token"}, {"refresh_token", "r1"}, {"client_id", "ruk-web"}}));
}

// Guards the compare-and-set touch: of many requests after the interval, exactly one refreshes.
TEST_F(SessionsTest, ConcurrentRequestsRefreshOnce) {
  env_.answer_tokens({{"access_token", "a2"}, {"refresh_token", "r2"}});
  auto s = issue({.refresh_token = "r1", .id_token = std::nullopt});
  env_.clock().advance(300s);
  std::atomic<int> ok{0};
  std::vector<std::thread> requests;
  for (int i = 0; i < 8; ++i) {
    requests.emplace_back([&] { ok += session_from_token(env_.ctx(), s.token).has_value() ? 1 : 0; });
  }
  for (auto& t : requests) t.join();
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(env_.issuer().hits("/token"), 1);
}

TEST_F(SessionsTest, AnswerWithoutNewRefreshTokenKeepsTheOld) {
  env_.answer_tokens({{"access_token", "a2"}, {"id_token", "id2"}});
  auto s = issue({.refresh_token = "r1", .id_token = "id1"});
  env_.clock().advance(301s);
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(refresh_token_of(s), "r1");
  auto record = stored(s);
  EXPECT_EQ(open_sealed_string(env_.ctx(), record.token_hash, record.id_token_enc), "id2");
}

TEST_F(SessionsTest, RefusedRefreshEndsTheSession) {
  env_.answer_tokens({{"error", "invalid_grant"}}, 400);
  auto s = issue({.refresh_token = "r1", .id_token = std::nullopt});
  env_.clock().advance(300s);
  auto refused = session_from_token(env_.ctx(), s.token);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refusal_of(refused.error()), Refusal::kUnauthenticated);
  EXPECT_FALSE(env_.stores().sessions->raw(session_token_hash(s.token)).has_value());
}

// Guards the retry schedule: an unreachable issuer is tried again 30 s later, not a full interval.
TEST_F(SessionsTest, FailedRefreshIsTriedAgainThirtySecondsLater) {
  env_.answer_tokens({{"error", "temporarily_unavailable"}}, 503);
  auto s = issue({.refresh_token = "r1", .id_token = std::nullopt});
  env_.clock().advance(300s);
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 1);
  env_.clock().advance(29s);
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 1);
  env_.clock().advance(1s);
  env_.answer_tokens({{"access_token", "a2"}, {"refresh_token", "r2"}});
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 2);
  EXPECT_EQ(refresh_token_of(s), "r2");
}

// Guards against losing a rotated refresh token when the store hiccups while saving it.
TEST_F(SessionsTest, FailedWriteOfRefreshedTokensIsRetried) {
  env_.answer_tokens({{"access_token", "a2"}, {"refresh_token", "r2"}});
  auto s = issue({.refresh_token = "r1", .id_token = std::nullopt});
  env_.stores().sessions->update_faults = {.count = 2, .transient = true};
  env_.clock().advance(300s);
  ASSERT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  EXPECT_EQ(refresh_token_of(s), "r2");
}

TEST_F(SessionsTest, SealedTokenDoesNotOpenInAnotherSession) {
  auto a = issue({.refresh_token = "r1", .id_token = std::nullopt});
  auto b = issue();
  auto record_b = stored(b);
  record_b.refresh_token_enc = stored(a).refresh_token_enc;
  ASSERT_TRUE(env_.stores().sessions->create_session(record_b).has_value());
  EXPECT_EQ(open_sealed_string(env_.ctx(), record_b.token_hash, record_b.refresh_token_enc), std::nullopt);
  env_.clock().advance(300s);
  ASSERT_TRUE(session_from_token(env_.ctx(), b.token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 0);  // behaves as a session without a refresh token
}

TEST_F(SessionsTest, LookupRetriesOnlyTransientFailures) {
  auto s = issue();
  env_.stores().sessions->get_faults = {.count = 2, .transient = true};
  EXPECT_TRUE(session_from_token(env_.ctx(), s.token).has_value());
  env_.stores().sessions->get_faults = {.count = 3, .transient = true};
  auto busy = session_from_token(env_.ctx(), s.token);
  ASSERT_FALSE(busy.has_value());
  ASSERT_TRUE(testing::store_error_of(busy.error()).has_value());
  EXPECT_TRUE(testing::store_error_of(busy.error())->is_transient());
  env_.stores().sessions->get_faults = {.count = 1, .transient = false};
  auto broken = session_from_token(env_.ctx(), s.token);
  ASSERT_TRUE(testing::store_error_of(broken.error()).has_value());
  EXPECT_FALSE(testing::store_error_of(broken.error())->is_transient());
}

TEST_F(SessionsTest, LocalSessionLastsThirtyDaysAndIsNeverRefreshed) {
  auto session = issue_local_session(env_.ctx(), env_.user, env_.organisation);
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(session->authorization.starts_with("Bearer "));
  const auto token = std::optional<std::string>(session->authorization.substr(7));
  auto record = stored(IssuedSession{"org-1", *token, 0});
  EXPECT_EQ(record.expires_at, env_.clock().now().plus(std::chrono::hours(24 * 30)));
  EXPECT_EQ(record.auth_method, "local");
  env_.clock().advance(std::chrono::hours(24 * 29));
  EXPECT_TRUE(session_from_token(env_.ctx(), *token).has_value());
  EXPECT_EQ(env_.issuer().hits("/token"), 0);
  env_.clock().advance(std::chrono::hours(24));
  EXPECT_FALSE(session_from_token(env_.ctx(), *token).has_value());
}

TEST(RenameIdentityUser, CallsTheProviderOnlyWhenItManagesUsers) {
  IdentityTestEnv local;
  EXPECT_TRUE(rename_identity_user(local.ctx(), local.user, "New").has_value());  // no capability: nothing called
  IdentityTestEnv env(IdentityTestEnv::Provider::kScripted);
  ASSERT_TRUE(rename_identity_user(env.ctx(), env.user, "New").has_value());
  EXPECT_EQ(env.provider->calls("rename_user"), 1);
  env.provider->failures["rename_user"] = IdentityError::of(IdentityError::Kind::kNotFound);
  EXPECT_TRUE(rename_identity_user(env.ctx(), env.user, "New").has_value());
  env.provider->failures["rename_user"] = IdentityError::unavailable("down");
  EXPECT_EQ(testing::provider_error_kind(rename_identity_user(env.ctx(), env.user, "New").error()),
            IdentityError::Kind::kUnavailable);
}

TEST_F(SessionsTest, MissingPersonOrOrganisationIsUnauthenticated) {
  auto s = issue();
  ASSERT_TRUE(env_.stores().users->delete_user(env_.user, {}).has_value());
  EXPECT_EQ(refusal_of(session_from_token(env_.ctx(), s.token).error()), Refusal::kUnauthenticated);
}

}  // namespace
}  // namespace ruk::identity
