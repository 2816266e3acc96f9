// Contract of SessionStore: only live sessions are answered, and the conditional writes are
// compare-and-set operations that exactly one caller wins.
#include "contract/contract_base.hpp"
#include "ruk/core/store/session_store.hpp"

namespace ruk::store::testing {

class SessionContract : public StoreContract {
 protected:
  SessionStore& sessions() { return *stores().session_store; }
};

TEST_P(SessionContract, SessionIsLiveUntilItsExpiry) {
  const Instant t = now();
  ASSERT_TRUE(sessions().create_session(make_session("h1", t.plus(std::chrono::seconds(1)), t)).has_value());
  EXPECT_TRUE(sessions().get_session("h1").value().has_value());
  EXPECT_FALSE(sessions().get_session("unknown").value().has_value());
  clock().advance(std::chrono::seconds(1));  // expires_at == now: no longer live
  EXPECT_FALSE(sessions().get_session("h1").value().has_value());
  EXPECT_FALSE(sessions().mark_session_checked("h1", t, t).value());
  EXPECT_FALSE(sessions().reauthenticate_session("h1", t).value());
}

TEST_P(SessionContract, CheckAndTakeAreCompareAndSet) {
  const Instant t = now();
  const Instant later = t.plus(std::chrono::nanoseconds(1));
  ASSERT_TRUE(sessions().create_session(make_session("h1", t.plus(std::chrono::hours(1)), t)).has_value());
  EXPECT_TRUE(sessions().mark_session_checked("h1", t, later).value());
  EXPECT_FALSE(sessions().mark_session_checked("h1", t, later).value());
  EXPECT_EQ(sessions().get_session("h1").value()->checked_at, later);

  EXPECT_FALSE(sessions().take_session("h1", t).value());
  EXPECT_TRUE(sessions().get_session("h1").value().has_value());
  EXPECT_TRUE(sessions().take_session("h1", later).value());
  EXPECT_FALSE(sessions().take_session("h1", later).value());
  EXPECT_FALSE(sessions().get_session("h1").value().has_value());
}

TEST_P(SessionContract, TokenUpdatesAndStepUpChangeOnlyTheirFields) {
  const Instant t = now();
  SessionRecord s = make_session("h1", t.plus(std::chrono::hours(1)), t);
  s.refresh_token_enc = "sealed-r";
  s.id_token_enc = "sealed-i";
  ASSERT_TRUE(sessions().create_session(s).has_value());
  SessionRecord update = make_session("h1", t, t);  // other fields are ignored
  EXPECT_TRUE(sessions().update_session_tokens(update).value());
  auto stored = sessions().get_session("h1").value().value();
  EXPECT_FALSE(stored.refresh_token_enc.has_value());
  EXPECT_FALSE(stored.id_token_enc.has_value());
  EXPECT_EQ(stored.expires_at, s.expires_at);
  update.token_hash = "unknown";
  EXPECT_FALSE(sessions().update_session_tokens(update).value());
  EXPECT_FALSE(sessions().get_session("unknown").value().has_value());

  EXPECT_TRUE(sessions().reauthenticate_session("h1", t.plus(std::chrono::seconds(5))).value());
  EXPECT_EQ(sessions().get_session("h1").value()->reauthenticated_at, t.plus(std::chrono::seconds(5)));
}

TEST_P(SessionContract, UserSessionsAreListedAndEndedTogether) {
  const Instant t = now();
  const Instant hour = t.plus(std::chrono::hours(1));
  for (const char* h : {"c", "a", "b"}) ASSERT_TRUE(sessions().create_session(make_session(h, hour, t)).has_value());
  ASSERT_TRUE(sessions().create_session(make_session("expired", t, t)).has_value());
  SessionRecord elsewhere = make_session("other-org", hour, t);
  elsewhere.organisation_id = "org2";
  ASSERT_TRUE(sessions().create_session(elsewhere).has_value());

  auto listed = sessions().list_user_sessions("org", "u1").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].token_hash, "a");
  EXPECT_EQ(listed[2].token_hash, "c");

  ASSERT_TRUE(sessions().delete_user_sessions("org", "u1", std::string("b")).has_value());
  listed = sessions().list_user_sessions("org", "u1").value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].token_hash, "b");
  EXPECT_EQ(sessions().list_user_sessions("org2", "u1").value().size(), 1u);
  ASSERT_TRUE(sessions().delete_user_sessions("org", "u1", std::nullopt).has_value());
  EXPECT_TRUE(sessions().list_user_sessions("org", "u1").value().empty());
}

RUK_STORE_CONTRACT(SessionContract);

}  // namespace ruk::store::testing
