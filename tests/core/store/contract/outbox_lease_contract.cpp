// Contract of OutboxStore, LeaseStore, ProcessedEventStore and the sign-in scratch stores.
#include "contract/contract_base.hpp"
#include "ruk/core/store/cursor_store.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/pending_email_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"

namespace ruk::store::testing {

class OutboxLeaseContract : public StoreContract {};

TEST_P(OutboxLeaseContract, OutboxPagesByShardAndCreationTime) {
  auto& outbox = *stores().outbox_store;
  const Instant t = now();
  OutboxEvent with_mail = make_event("b", 5, t);
  with_mail.email = PendingEmail{"mail-1", "sealed"};
  const OutboxEvent events[] = {make_event("a", 5, t), with_mail, make_event("c", 5, t)};
  ASSERT_TRUE(outbox.append_outbox(events).has_value());

  auto first = outbox.list_unpublished_outbox(5, std::nullopt, t.plus(std::chrono::seconds(1)), 2).value();
  ASSERT_EQ(first.events.size(), 2u);
  EXPECT_EQ(first.events[1], with_mail);  // payload bytes and e-mail read back as written
  EXPECT_EQ(first.next_after, "b");
  auto rest = outbox.list_unpublished_outbox(5, first.next_after, t.plus(std::chrono::seconds(1)), 2).value();
  ASSERT_EQ(rest.events.size(), 1u);
  EXPECT_FALSE(rest.next_after.has_value());
  EXPECT_TRUE(outbox.list_unpublished_outbox(4, std::nullopt, Instant::max(), 10).value().events.empty());
  EXPECT_TRUE(outbox.list_unpublished_outbox(5, std::nullopt, t, 10).value().events.empty());
  EXPECT_TRUE(outbox.list_unpublished_outbox(5, std::nullopt, Instant::max(), 0).value().events.empty());
  EXPECT_EQ(stores().pending_email_store->get_pending_email("mail-1").value(), "sealed");

  ASSERT_TRUE(outbox.mark_outbox_published("b", std::chrono::hours(1)).has_value());
  ASSERT_TRUE(outbox.mark_outbox_published("unknown", std::chrono::hours(1)).has_value());
  EXPECT_EQ(outbox_ids(5), (std::vector<std::string>{"a", "c"}));
  ASSERT_TRUE(stores().pending_email_store->delete_pending_email("mail-1").has_value());
  EXPECT_FALSE(stores().pending_email_store->get_pending_email("mail-1").value().has_value());
}

TEST_P(OutboxLeaseContract, LeaseIsGrantedWhenFreeHeldOrExpired) {
  auto& leases = *stores().lease_store;
  EXPECT_TRUE(leases.acquire_lease("sweeper", "h1", std::chrono::seconds(30)).value());
  EXPECT_FALSE(leases.acquire_lease("sweeper", "h2", std::chrono::seconds(30)).value());
  EXPECT_TRUE(leases.acquire_lease("sweeper", "h1", std::chrono::seconds(30)).value());
  clock().advance(std::chrono::seconds(30));
  EXPECT_TRUE(leases.acquire_lease("sweeper", "h2", std::chrono::seconds(30)).value());

  ASSERT_TRUE(leases.release_lease("sweeper", "h1").has_value());  // not the holder: kept
  EXPECT_FALSE(leases.acquire_lease("sweeper", "h1", std::chrono::seconds(30)).value());
  ASSERT_TRUE(leases.release_lease("sweeper", "h2").has_value());
  EXPECT_TRUE(leases.acquire_lease("sweeper", "h3", std::chrono::seconds(0)).value());
  EXPECT_TRUE(leases.acquire_lease("sweeper", "h4", std::chrono::seconds(30)).value());  // zero ttl: free at once

  // A time to live too long to represent holds the lease; it never counts as already expired.
  EXPECT_TRUE(leases.acquire_lease("long", "h1", Ttl::max()).value());
  clock().advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_FALSE(leases.acquire_lease("long", "h2", std::chrono::seconds(1)).value());
}

TEST_P(OutboxLeaseContract, ProcessedEventsExpireAfterTheirRetention) {
  auto& processed = *stores().processed_event_store;
  EXPECT_FALSE(processed.is_event_processed("indexer", "e1").value());
  ASSERT_TRUE(processed.mark_event_processed("indexer", "e1", std::chrono::seconds(10)).has_value());
  EXPECT_TRUE(processed.is_event_processed("indexer", "e1").value());
  EXPECT_FALSE(processed.is_event_processed("other", "e1").value());
  clock().advance(std::chrono::seconds(10));
  EXPECT_EQ(processed.is_event_processed("indexer", "e1").value(), !applies_retention());
}

TEST_P(OutboxLeaseContract, LoginAttemptsCountWithinTheWindow) {
  auto& attempts = *stores().login_attempt_store;
  const Instant t0 = now();
  EXPECT_EQ(attempts.record_login_attempt("k", 60, t0).value(), 1u);
  EXPECT_EQ(attempts.record_login_attempt("k", 60, t0.plus(std::chrono::seconds(30))).value(), 2u);
  EXPECT_EQ(attempts.record_login_attempt("k", 60, t0.plus(std::chrono::seconds(61))).value(), 2u);
  ASSERT_TRUE(attempts.clear_login_attempts("k").has_value());
  EXPECT_EQ(attempts.record_login_attempt("k", 60, t0).value(), 1u);

  for (int i = 0; i < 999; ++i) ASSERT_TRUE(attempts.record_login_attempt("busy", 3600, t0).has_value());
  EXPECT_EQ(attempts.record_login_attempt("busy", 3600, t0).value(), 1000u);
  EXPECT_EQ(attempts.record_login_attempt("busy", 3600, t0).value(), 1001u);
  EXPECT_EQ(attempts.record_login_attempt("busy", 3600, t0.plus(std::chrono::hours(1))).value(), 1u);
}

TEST_P(OutboxLeaseContract, LoginFlowsAreTakenOnceAndCursorsKept) {
  auto& flows = *stores().login_flow_store;
  ASSERT_TRUE(flows.put_login_flow("f1", "sealed", std::chrono::seconds(10)).has_value());
  clock().advance(std::chrono::seconds(10) - std::chrono::nanoseconds(1));
  EXPECT_EQ(flows.get_login_flow("f1").value(), "sealed");
  EXPECT_EQ(flows.take_login_flow("f1").value(), "sealed");
  EXPECT_FALSE(flows.take_login_flow("f1").value().has_value());

  ASSERT_TRUE(flows.put_login_flow("f2", "sealed", std::chrono::seconds(0)).has_value());
  EXPECT_FALSE(flows.get_login_flow("f2").value().has_value());
  EXPECT_FALSE(flows.take_login_flow("f2").value().has_value());
  ASSERT_TRUE(flows.delete_login_flow("never").has_value());

  auto& cursors = *stores().cursor_store;
  EXPECT_FALSE(cursors.get_cursor("c").value().has_value());
  ASSERT_TRUE(cursors.set_cursor("c", "1").has_value());
  ASSERT_TRUE(cursors.set_cursor("c", "2").has_value());
  EXPECT_EQ(cursors.get_cursor("c").value(), "2");
}

RUK_STORE_CONTRACT(OutboxLeaseContract);

}  // namespace ruk::store::testing
