// The store object, its bundle, the outbox step, leases, processed marks and agent turns.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "memory_fixture.hpp"
#include "ruk/core/store/chat_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/memory/memory_turn_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/pending_email_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"
#include "ruk/core/store/store_probe.hpp"
#include "ruk/core/store/turn_store.hpp"

namespace ruk::store::memory::testing {
namespace {

OutboxEvent event(std::string id, std::int32_t shard = 3, std::int64_t created_ms = 1000) {
  OutboxEvent e;
  e.id = std::move(id);
  e.shard = shard;
  e.subject = "s";
  e.organisation_id = "o";
  e.payload = "p";
  e.created_at = at_ms(created_ms);
  return e;
}

std::vector<std::string> ids(const OutboxPage& page) {
  std::vector<std::string> out;
  for (const auto& e : page.events) out.push_back(e.id);
  return out;
}

using CoreTest = MemoryStoreTest;

// A new store starts with every fault off; each fault answers its own fixed text.
TEST_F(CoreTest, FaultsStartOffAndAnswerTheirTexts) {
  store->with_faults_for_testing([](FaultTable& f) { EXPECT_TRUE(f.all_off()); });
  const std::pair<Fault, StoreError> texts[] = {
      {Fault::kDeleteConversation, StoreError::backend("conversation delete failed")},
      {Fault::kGetWorkspace, StoreError::transient("store unavailable")},
      {Fault::kMarkWorkspaceDeleted, StoreError::backend("stopped after the deletion's record")},
      {Fault::kRestoreWorkspace, StoreError::backend("stopped after the restore's record")},
      {Fault::kDeleteWorkspace, StoreError::backend("stopped after removing the record")},
      {Fault::kPlaceholderRead, StoreError::backend("reading placeholder messages failed")},
      {Fault::kPlaceholderRemoval, StoreError::backend("removing a placeholder message failed")},
      {Fault::kShareSpaceListing, StoreError::backend("listing share spaces failed")},
  };
  for (const auto& [fault, error] : texts) {
    FaultTable table;
    EXPECT_FALSE(table.take(fault));
    table.arm(fault, {.calls = 2, .progress = 3});
    for (int call = 0; call < 2; ++call) {
      auto hit = table.take(fault);
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->error, error);
      EXPECT_EQ(hit->progress, 3u);
    }
    EXPECT_FALSE(table.take(fault));
    EXPECT_TRUE(table.all_off());
  }
}

// Events carrying e-mails: all land in order, e-mails keyed by id with the latest sealed text.
TEST_F(CoreTest, AppendStoresEventsInOrderAndReplacesEmails) {
  auto second = event("b");
  second.email = PendingEmail{"mail", "sealed-1"};
  std::vector<OutboxEvent> events{event("a"), second, event("c")};
  ASSERT_TRUE(stores.outbox_store->append_outbox(events));
  auto later = event("d");
  later.email = PendingEmail{"mail", "sealed-2"};
  ASSERT_TRUE(stores.outbox_store->append_outbox(std::span(&later, 1)));

  auto page = stores.outbox_store->list_unpublished_outbox(3, std::nullopt, at_ms(2000), 10);
  ASSERT_TRUE(page);
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"a", "b", "c", "d"}));
  store->locked([](LockedStore& held) {
    EXPECT_EQ(held.outbox().pending_emails.size(), 1u);
    EXPECT_EQ(held.outbox().pending_emails.at("mail"), "sealed-2");
  });
}

// Published entries are dropped after the page is cut, so a cursor can follow a short page.
TEST_F(CoreTest, OutboxPagesCutBeforeDroppingPublished) {
  std::vector<OutboxEvent> events{event("c"), event("a"), event("e"), event("b"), event("d"), event("x", 4),
                                  event("y", 3, 2000)};
  ASSERT_TRUE(stores.outbox_store->append_outbox(events));
  ASSERT_TRUE(stores.outbox_store->mark_outbox_published("b", Ttl{}));
  ASSERT_TRUE(stores.outbox_store->mark_outbox_published("c", Ttl{}));

  auto first = stores.outbox_store->list_unpublished_outbox(3, std::nullopt, at_ms(2000), 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(ids(*first), std::vector<std::string>{"a"});
  EXPECT_EQ(first->next_after, "c");
  auto second = stores.outbox_store->list_unpublished_outbox(3, first->next_after, at_ms(2000), 3);
  EXPECT_EQ(ids(*second), (std::vector<std::string>{"d", "e"}));  // "y" sits at the cut-off
  EXPECT_FALSE(second->next_after);

  auto exact = stores.outbox_store->list_unpublished_outbox(3, "c", at_ms(2000), 2);
  EXPECT_EQ(exact->next_after, "e");
  auto after_exact = stores.outbox_store->list_unpublished_outbox(3, "e", at_ms(2000), 2);
  EXPECT_TRUE(after_exact->events.empty());
  EXPECT_FALSE(after_exact->next_after);
  EXPECT_FALSE(stores.outbox_store->list_unpublished_outbox(3, std::nullopt, at_ms(2000), 0)->next_after);
}

// An id appended twice is marked published in both places.
TEST_F(CoreTest, MarkPublishedMarksEveryCopy) {
  std::vector<OutboxEvent> events{event("a"), event("a")};
  ASSERT_TRUE(stores.outbox_store->append_outbox(events));
  ASSERT_TRUE(stores.outbox_store->mark_outbox_published("a", Ttl{}));
  EXPECT_TRUE(stores.outbox_store->list_unpublished_outbox(3, std::nullopt, at_ms(2000), 10)->events.empty());
}

// The outbox does not grow for ever: a published entry goes once its retention has passed, and
// nothing unpublished is ever dropped.
TEST_F(CoreTest, PublishedEntriesAreDroppedAfterTheirRetention) {
  std::vector<OutboxEvent> events{event("a"), event("b"), event("c")};
  ASSERT_TRUE(stores.outbox_store->append_outbox(events));
  ASSERT_TRUE(stores.outbox_store->mark_outbox_published("a", std::chrono::seconds(60)));
  utc->advance(std::chrono::seconds(61));
  ASSERT_TRUE(stores.outbox_store->mark_outbox_published("b", std::chrono::seconds(60)));
  std::vector<std::string> kept;
  store->locked([&](LockedStore& lock) {
    for (const auto& entry : lock.outbox().events) kept.push_back(entry.event.id);
  });
  EXPECT_EQ(kept, (std::vector<std::string>{"b", "c"}));
}

// Marks are per consumer.
TEST_F(CoreTest, ProcessedMarksArePerConsumer) {
  ASSERT_TRUE(stores.processed_event_store->mark_event_processed("B", "1", Ttl{}));
  EXPECT_FALSE(*stores.processed_event_store->is_event_processed("A", "1"));
  EXPECT_TRUE(*stores.processed_event_store->is_event_processed("B", "1"));
}

// Leases: one holder until expiry, renewal by the holder, take-over after, release by holder only.
TEST_F(CoreTest, LeasesHoldUntilExpiry) {
  auto& leases = *stores.lease_store;
  EXPECT_TRUE(*leases.acquire_lease("relay", "A", std::chrono::seconds(30)));
  EXPECT_FALSE(*leases.acquire_lease("relay", "B", std::chrono::seconds(30)));
  utc->advance(std::chrono::seconds(20));
  EXPECT_TRUE(*leases.acquire_lease("relay", "A", std::chrono::seconds(30)));
  utc->advance(std::chrono::seconds(20));
  EXPECT_FALSE(*leases.acquire_lease("relay", "B", std::chrono::seconds(30)));  // A renewed
  utc->advance(std::chrono::seconds(10));
  EXPECT_TRUE(*leases.acquire_lease("relay", "B", std::chrono::seconds(30)));
  ASSERT_TRUE(leases.release_lease("relay", "A"));
  EXPECT_FALSE(*leases.acquire_lease("relay", "A", std::chrono::seconds(1)));

  EXPECT_TRUE(*leases.acquire_lease("zero", "A", Ttl{0}));
  EXPECT_TRUE(*leases.acquire_lease("zero", "B", Ttl{0}));
  utc->advance(std::chrono::seconds(60));
  ASSERT_TRUE(leases.release_lease("zero", "B"));  // expired, still the holder's to remove
  EXPECT_TRUE(*leases.acquire_lease("zero", "C", std::chrono::hours(1)));
}

// A time to live too long to hold keeps the lease for good instead of wrapping to "expired".
TEST_F(CoreTest, HugeLeaseTtlSaturates) {
  auto& leases = *stores.lease_store;
  EXPECT_TRUE(*leases.acquire_lease("l", "A", Ttl::max()));
  utc->advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_FALSE(*leases.acquire_lease("l", "B", std::chrono::seconds(1)));
}

// Two views of one bundle see the same state.
TEST_F(CoreTest, BundleViewsShareOneState) {
  auto other = store->stores();
  std::vector<OutboxEvent> events{event("a")};
  ASSERT_TRUE(stores.outbox_store->append_outbox(events));
  EXPECT_EQ(other.outbox_store->list_unpublished_outbox(3, std::nullopt, at_ms(2000), 5)->events.size(), 1u);
}

TurnRecord turn(std::string job, JobStatus status, std::int64_t created_ms, std::optional<std::string> channel = "ch",
                std::string conversation = "c1") {
  TurnRecord t;
  t.organisation_id = "o";
  t.conversation_id = std::move(conversation);
  t.workspace_id = "w";
  t.job_id = std::move(job);
  t.channel_id = std::move(channel);
  t.created_at = at_ms(created_ms);
  t.status = status;
  if (is_terminal(status)) t.finished_at = at_ms(created_ms + 5);
  return t;
}

TEST(TurnVersion, ComputesBaseJobAndStatusParts) {
  // FNV-1a("a") = 0xe40c292c = 3826002220; mod 333 = 52; job part 156.
  struct Case {
    std::string job;
    JobStatus status;
    std::int64_t ms;
    std::int64_t version;
  } cases[] = {
      {"", JobStatus::kQueued, 5, 5000 + 696},
      {"a", JobStatus::kQueued, 5, 5000 + 156},
      {"a", JobStatus::kRunning, 5, 5000 + 157},
      {"a", JobStatus::kDead, 5, 5000 + 158},
      {"", JobStatus::kSucceeded, -1, -1000 + 698},
  };
  for (const auto& c : cases)
    EXPECT_EQ(turn_version(turn(c.job, c.status, c.ms)), c.version) << c.job << " " << c.ms;
  // Nanoseconds below the millisecond are dropped, rounding toward the past.
  auto t = turn("", JobStatus::kQueued, 0);
  t.created_at = Instant::from_unix_nanos(-1);
  EXPECT_EQ(turn_version(t), -1000 + 696);
}

using TurnTest = MemoryStoreTest;

// A late "running" after "succeeded" changes nothing; a newer job reopens the turn.
TEST_F(TurnTest, LateUpdatesAreIgnoredAndNewJobsReopen) {
  auto& turns = *stores.turn_store;
  ASSERT_TRUE(turns.put_turn(turn("j1", JobStatus::kSucceeded, 100)));
  ASSERT_TRUE(turns.put_turn(turn("j1", JobStatus::kRunning, 100)));
  EXPECT_EQ((*turns.get_conversation_turn("o", "c1"))->status, JobStatus::kSucceeded);
  EXPECT_TRUE(turns.list_channel_turns("o", "ch")->empty());

  ASSERT_TRUE(turns.put_turn(turn("j2", JobStatus::kQueued, 101)));
  EXPECT_EQ((*turns.get_conversation_turn("o", "c1"))->job_id, "j2");
  auto open = *turns.list_channel_turns("o", "ch");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0], turn("j2", JobStatus::kQueued, 101));

  ASSERT_TRUE(turns.put_turn(turn("j2", JobStatus::kQueued, 101)));  // the same again: no change
  EXPECT_EQ(*turns.list_channel_turns("o", "ch"), open);
}

// Two jobs in one millisecond are ordered by their version, whatever the arrival order.
TEST_F(TurnTest, SameMillisecondOrderedByJobPart) {
  auto& turns = *stores.turn_store;
  auto low = turn("", JobStatus::kRunning, 100);   // 697
  auto high = turn("", JobStatus::kFailed, 100);   // 698
  low.job_id = "a";                                // 157
  ASSERT_TRUE(turns.put_turn(high));
  ASSERT_TRUE(turns.put_turn(low));
  EXPECT_EQ(**turns.get_conversation_turn("o", "c1"), high);
}

// Open and finished conversations of a channel; unknown channels and channel-less turns.
TEST_F(TurnTest, ChannelListingHoldsOpenTurnsOnly) {
  auto& turns = *stores.turn_store;
  ASSERT_TRUE(turns.put_turn(turn("j1", JobStatus::kRunning, 100, "ch", "c2")));
  ASSERT_TRUE(turns.put_turn(turn("j2", JobStatus::kRunning, 100, "ch", "c1")));
  ASSERT_TRUE(turns.put_turn(turn("j3", JobStatus::kCancelled, 100, "ch", "c3")));
  ASSERT_TRUE(turns.put_turn(turn("j4", JobStatus::kRunning, 100, "ch-other", "c4")));
  ASSERT_TRUE(turns.put_turn(turn("j5", JobStatus::kRunning, 100, std::nullopt, "c5")));
  auto open = *turns.list_channel_turns("o", "ch");
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].conversation_id, "c1");
  EXPECT_EQ(open[1].conversation_id, "c2");
  EXPECT_TRUE(turns.list_channel_turns("o", "nope")->empty());
  EXPECT_TRUE(turns.get_conversation_turn("o", "c5")->has_value());
  EXPECT_FALSE(turns.get_conversation_turn("o", "c9")->has_value());
}

}  // namespace
}  // namespace ruk::store::memory::testing

namespace ruk::store::memory::testing {
namespace {

// The probe answers while another operation holds the store's lock.
TEST_F(CoreTest, ProbeTakesNoLock) {
  store->locked([&](LockedStore&) { EXPECT_TRUE(stores.store_probe->ping()); });
}

}  // namespace
}  // namespace ruk::store::memory::testing

namespace ruk::store::memory::testing {
namespace {

// Every interface of the bundle has its memory area.
TEST_F(CoreTest, BundleServesEveryInterface) {
  const void* entries[] = {
      stores.organisation_store.get(), stores.user_store.get(), stores.session_store.get(),
      stores.conversation_store.get(), stores.conversation_ux_store.get(), stores.login_attempt_store.get(),
      stores.store_probe.get(), stores.outbox_store.get(), stores.processed_event_store.get(), stores.job_store.get(),
      stores.lease_store.get(), stores.login_flow_store.get(), stores.pending_email_store.get(),
      stores.cursor_store.get(), stores.workspace_store.get(), stores.file_store.get(),
      stores.storage_usage_store.get(), stores.audit_store.get(), stores.data_export_store.get(),
      stores.package_store.get(), stores.sandbox_store.get(), stores.sandbox_environment_store.get(),
      stores.service_identity_store.get(), stores.scim_store.get(), stores.trigger_store.get(),
      stores.flow_store.get(), stores.vault_store.get(), stores.sharing_store.get(), stores.ai_settings_store.get(),
      stores.app_approval_store.get(), stores.model_credential_store.get(), stores.connector_store.get(),
      stores.chat_store.get(), stores.people_store.get(), stores.release_gate_store.get(), stores.channel_store.get(),
      stores.ask_store.get(), stores.chat_mirror_store.get(), stores.push_subscription_store.get(),
      stores.presence_store.get(), stores.turn_store.get(), stores.workspace_graph_store.get(),
      stores.collection_store.get(), stores.record_store.get(), stores.record_source_store.get(),
  };
  static_assert(std::size(entries) == 45);
  for (const void* entry : entries) EXPECT_NE(entry, nullptr);
}

}  // namespace
}  // namespace ruk::store::memory::testing

namespace ruk::store::memory::testing {
namespace {

// A change step that throws inside the critical section leaves the store usable.
TEST_F(CoreTest, StoreStaysUsableAfterAThrowUnderTheLock) {
  ChatInstallationRecord installation;
  installation.organisation_id = "o";
  installation.id = "i";
  ASSERT_TRUE(stores.chat_store->put_installation(installation, {}));
  EXPECT_THROW((void)stores.chat_store->update_installation(
                   "o", "i", [](ChatInstallationRecord&) -> bool { throw std::runtime_error("boom"); }, {}),
               std::runtime_error);
  EXPECT_TRUE(stores.chat_store->get_installation_of_organisation("o", "i")->has_value());
}

// Racing creations of one de-duplication key: exactly one job is stored.
TEST_F(CoreTest, OneOfManyRacingCreationsWins) {
  constexpr int kThreads = 8;
  std::atomic<int> stored{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        JobRecord job;
        job.id = "job-" + std::to_string(i);
        job.job_type = "t";
        job.idempotency_key = "same";
        auto r = stores.job_store->create_job(job, Ttl{});
        if (r && !r->has_value()) ++stored;
      });
  }
  EXPECT_EQ(stored.load(), 1);
}

}  // namespace
}  // namespace ruk::store::memory::testing
