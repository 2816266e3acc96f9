#include "ruk/core/jobs/memory_job_transport.hpp"

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

using namespace std::chrono_literals;
using Deliveries = std::vector<std::unique_ptr<JobDelivery>>;

JobMessage message(std::string id, std::string kind = "demo.kind", JobPriority priority = JobPriority::kNormal) {
  return JobMessage{std::move(id), std::move(kind), std::nullopt, priority};
}

Deliveries fetch(MemoryJobTransport& t, std::size_t max = 10, std::chrono::nanoseconds block = 0ns,
                 std::string_view kind = "demo.kind", JobPriority priority = JobPriority::kNormal) {
  return t.fetch_deliveries(kind, priority, max, block).value();
}

MemoryTransportSettings fast(std::chrono::nanoseconds visibility = 30s) {
  MemoryTransportSettings s;
  s.visibility_timeout = visibility;
  s.fetch_poll = 5ms;
  return s;
}

boost::json::value status_data(std::string_view status) {
  return boost::json::value{{"status", status}, {"attempts", 1}, {"error", nullptr}};
}

// Drives a stream on another thread so a test never blocks for ever on a missing item.
std::optional<Result<StoredEvent, TransportError>> next_within(EventStream& stream, std::chrono::milliseconds limit) {
  std::stop_source stop;
  auto item = std::async(std::launch::async, [&] { return stream.next(stop.get_token()); });
  if (item.wait_for(limit) != std::future_status::ready) stop.request_stop();
  return item.get();
}

// Guards against a job running twice because a second announcement queued it again.
TEST(MemoryJobTransport, PendingIdIsQueuedOnceUntilAcknowledged) {
  MemoryJobTransport t(fast());
  ASSERT_TRUE(t.publish_job(message("j1")));
  ASSERT_TRUE(t.publish_job(message("j1")));
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).queued, 1u);

  auto first = fetch(t);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->delivery_count(), 1u);
  // Still pending while in flight: a new announcement is ignored.
  ASSERT_TRUE(t.publish_job(message("j1")));
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).queued, 0u);
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).in_flight, 1u);

  ASSERT_TRUE(first[0]->ack());
  ASSERT_TRUE(first[0]->ack());  // a second ack is harmless
  ASSERT_TRUE(t.publish_job(message("j1")));
  auto again = fetch(t);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->delivery_count(), 1u) << "the count starts over once the job was acknowledged";
  EXPECT_GT(again[0]->sequence(), first[0]->sequence());

  ASSERT_TRUE(t.republish_job(message("j1")));
  ASSERT_TRUE(t.republish_job(message("j1")));
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).queued, 2u);
  const QueueStats unused = t.queue_stats("never.used", JobPriority::kHigh);
  EXPECT_EQ(unused.queued, 0u);
  EXPECT_EQ(unused.in_flight, 0u);
}

// Guards against losing a job stored anew under the id of one that finished but was not yet
// acknowledged: the announcement waits for that acknowledgement instead of being dropped.
TEST(MemoryJobTransport, AckClearsOnlyItsOwnDelivery) {
  MemoryJobTransport t(fast());
  ASSERT_TRUE(t.publish_job(message("j1")));
  auto first = fetch(t);
  ASSERT_TRUE(t.publish_job(message("j1")));  // announced again while the first run settles
  ASSERT_TRUE(t.publish_job(message("j1")));
  EXPECT_TRUE(fetch(t).empty()) << "never two deliveries of one job at once";
  ASSERT_TRUE(first[0]->ack());
  auto second = fetch(t);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->delivery_count(), 1u);
  EXPECT_GT(second[0]->sequence(), first[0]->sequence());
  ASSERT_TRUE(first[0]->ack());  // the old delivery's second ack touches nothing
  ASSERT_TRUE(second[0]->ack());
  EXPECT_TRUE(fetch(t).empty());

  // A delivery handed back carries the job itself: an announcement deferred meanwhile is dropped.
  ASSERT_TRUE(t.publish_job(message("j2")));
  auto handed_back = fetch(t);
  ASSERT_TRUE(t.publish_job(message("j2")));
  ASSERT_TRUE(handed_back[0]->retry_later(0ns));
  auto retried = fetch(t);
  ASSERT_EQ(retried.size(), 1u);
  ASSERT_TRUE(retried[0]->ack());
  EXPECT_TRUE(fetch(t).empty());

  // The delivery of a republished copy does not clear the pending id of the announced entry.
  ASSERT_TRUE(t.publish_job(message("j3")));
  ASSERT_TRUE(t.republish_job(message("j3")));
  auto both = fetch(t);
  ASSERT_EQ(both.size(), 2u);
  ASSERT_TRUE(both[1]->ack());
  ASSERT_TRUE(t.publish_job(message("j3")));  // deferred behind the announced entry, still in flight
  EXPECT_TRUE(fetch(t).empty());
  ASSERT_TRUE(both[0]->ack());
  EXPECT_EQ(fetch(t).size(), 1u);
}

TEST(MemoryJobTransport, QueuesAreFifoPerKindAndPriority) {
  MemoryJobTransport t(fast());
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(t.publish_job(message(id)));
  ASSERT_TRUE(t.publish_job(message("h", "demo.kind", JobPriority::kHigh)));
  ASSERT_TRUE(t.publish_job(message("o", "other.kind")));

  auto high = fetch(t, 10, 0ns, "demo.kind", JobPriority::kHigh);
  ASSERT_EQ(high.size(), 1u);
  EXPECT_EQ(high[0]->message().id, "h");
  auto two = fetch(t, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->message().id, "a");
  EXPECT_EQ(two[1]->message().id, "b");
  EXPECT_TRUE(fetch(t, 0).empty());
}

TEST(MemoryJobTransport, BlockedFetchWakesOnPublishAndTimesOut) {
  MemoryJobTransport t(fast());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(fetch(t, 1, 0ns).empty());
  EXPECT_TRUE(fetch(t, 1, 30ms).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  auto waiting = std::async(std::launch::async, [&] { return fetch(t, 1, 10s); });
  std::this_thread::sleep_for(20ms);  // let the fetch block; the test holds either way
  ASSERT_TRUE(t.publish_job(message("late")));
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  auto got = waiting.get();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->message().id, "late");

  // A stop request ends a blocked fetch without handing anything out.
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] {
    return t.fetch_deliveries("demo.kind", JobPriority::kNormal, 1, 10s, stop.get_token()).value();
  });
  stop.request_stop();
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(stopped.get().empty());
}

// Guards against losing a job whose worker died: an unacknowledged delivery comes back.
TEST(MemoryJobTransport, VisibilityTimeoutRedeliversAndExtensionKeepsItAway) {
  MemoryJobTransport t(fast(300ms));
  ASSERT_TRUE(t.publish_job(message("j")));
  auto first = fetch(t);
  ASSERT_EQ(first.size(), 1u);

  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(first[0]->extend_visibility());
    EXPECT_TRUE(fetch(t).empty()) << "extended deliveries stay invisible";
  }

  auto second = fetch(t, 10, 2s);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->delivery_count(), 2u);
  EXPECT_EQ(second[0]->sequence(), first[0]->sequence());

  // The earlier delivery acts on the new hand-out: its ack settles the message.
  ASSERT_TRUE(first[0]->ack());
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).in_flight, 0u);
  EXPECT_TRUE(fetch(t, 10, 400ms).empty());
}

TEST(MemoryJobTransport, AckAfterExpiryWhileQueuedDoesNothing) {
  MemoryJobTransport t(fast(20ms));
  ASSERT_TRUE(t.publish_job(message("j")));
  auto first = fetch(t);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(t.queue_stats("demo.kind", JobPriority::kNormal).queued, 1u);  // back in its queue
  ASSERT_TRUE(first[0]->ack());
  auto again = fetch(t);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->delivery_count(), 2u);
}

TEST(MemoryJobTransport, RetryLaterHidesTheMessageForTheDelay) {
  MemoryJobTransport t(fast());
  ASSERT_TRUE(t.publish_job(message("j")));
  auto first = fetch(t);
  const auto handed_back = std::chrono::steady_clock::now();
  ASSERT_TRUE(first[0]->retry_later(300ms));
  EXPECT_TRUE(fetch(t).empty());
  // Announcing the job meanwhile does not add a second entry.
  ASSERT_TRUE(t.publish_job(message("j")));
  auto second = fetch(t, 10, 5s);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - handed_back, 300ms);
  EXPECT_EQ(second[0]->delivery_count(), 2u);
  EXPECT_TRUE(fetch(t).empty());

  ASSERT_TRUE(second[0]->retry_later(0ns));
  EXPECT_EQ(fetch(t).size(), 1u);
}

TEST(MemoryJobTransport, DeadLettersKeepTheNewestHundred) {
  MemoryJobTransport t(fast());
  for (int i = 1; i <= 101; ++i) {
    ASSERT_TRUE(t.publish_dead_letter(message("j" + std::to_string(i)), JobFailure{"dead", "the job was dead-lettered"}));
  }
  const auto kept = t.dead_letters();
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front().first.id, "j2");
  EXPECT_EQ(kept.back().first.id, "j101");
}

TEST(MemoryJobTransport, EventHistoryReplaysThenFollowsLiveWithoutDuplicates) {
  MemoryJobTransport t(fast());
  ASSERT_EQ(t.publish_event("job-1", JobEvent{"job.status", status_data("queued")}).value(), 1u);
  ASSERT_EQ(t.publish_event("job-2", JobEvent{"other", nullptr}).value(), 2u);
  ASSERT_EQ(t.publish_event("job-1", JobEvent{"job.status", status_data("running")}).value(), 3u);

  auto all = t.subscribe_events("job-1", 0).value();
  auto tail = t.subscribe_events("job-1", 1).value();
  ASSERT_TRUE(t.publish_event("job-1", JobEvent{"job.progress", 50}));  // seq 4
  ASSERT_TRUE(t.publish_event("job-2", JobEvent{"other", nullptr}));

  std::vector<std::uint64_t> seen;
  for (int i = 0; i < 3; ++i) seen.push_back(next_within(*all, 2s).value().value().seq);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_EQ(next_within(*tail, 2s).value().value().seq, 3u);
  auto live = next_within(*tail, 2s).value().value();
  EXPECT_EQ(live.seq, 4u);
  EXPECT_EQ(live.name, "job.progress");
  EXPECT_FALSE(next_within(*tail, 30ms).has_value()) << "nothing else for this subject";
}

TEST(MemoryJobTransport, FinalStatusHistoryLingersThenGoes) {
  MemoryTransportSettings s = fast();
  s.limits->event_linger = 500ms;
  MemoryJobTransport t(s);
  ASSERT_TRUE(t.publish_event("done", JobEvent{"job.status", status_data("running")}));
  ASSERT_TRUE(t.publish_event("done", JobEvent{"job.status", status_data("succeeded")}));
  ASSERT_TRUE(t.publish_event("open", JobEvent{"job.status", status_data("running")}));
  ASSERT_TRUE(t.publish_event("odd", JobEvent{"job.status", boost::json::value{{"status", "failed"}, {"error", 1}}}));

  ASSERT_TRUE(t.publish_event("x", JobEvent{"tick", nullptr}));
  EXPECT_TRUE(next_within(*t.subscribe_events("done", 0).value(), 1s).has_value()) << "still replayable";

  std::this_thread::sleep_for(550ms);
  ASSERT_TRUE(t.publish_event("x", JobEvent{"tick", nullptr}));
  EXPECT_FALSE(next_within(*t.subscribe_events("done", 0).value(), 30ms).has_value());
  EXPECT_TRUE(next_within(*t.subscribe_events("open", 0).value(), 1s).has_value());
  EXPECT_TRUE(next_within(*t.subscribe_events("odd", 0).value(), 1s).has_value())
      << "an unreadable failure is no final status";
}

TEST(MemoryJobTransport, SlowSubscriberGetsOneLagItemThenContinues) {
  MemoryTransportSettings s = fast();
  s.event_capacity = 4;
  MemoryJobTransport t(s);
  auto stream = t.subscribe_events("s", 0).value();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.publish_event("s", JobEvent{"e", i}));

  auto lag = next_within(*stream, 2s).value();
  ASSERT_FALSE(lag.has_value());
  EXPECT_EQ(lag.error().message, "event stream lagged: 6");
  EXPECT_EQ(next_within(*stream, 2s).value().value().seq, 7u);
}

TEST(MemoryJobTransport, CancelsReachSubscribersAndLostNoticesAreNoError) {
  MemoryJobTransport t(fast());
  ASSERT_TRUE(t.broadcast_cancel("nobody-listens"));
  auto cancels = t.subscribe_cancels().value();
  ASSERT_TRUE(t.broadcast_cancel("j1"));
  EXPECT_EQ(cancels->next({}), "j1");
  auto exhausted = t.exhausted_deliveries().value();
  EXPECT_FALSE(exhausted->next({}).has_value());
}

TEST(MemoryJobTransport, KindsAndValues) {
  MemoryJobTransport t(fast());
  EXPECT_FALSE(t.kind_has_consumer("a.b").value());
  ASSERT_TRUE(t.advertise_kind("a.b"));
  EXPECT_TRUE(t.kind_has_consumer("a.b").value());
  EXPECT_FALSE(t.load_value("k").value().has_value());
  ASSERT_TRUE(t.store_value("k", "1"));
  ASSERT_TRUE(t.store_value("k", "2"));
  EXPECT_EQ(t.load_value("k").value(), "2");
}

TEST(MemoryJobTransport, DownTransportRefusesWorkAndEndsStreams) {
  MemoryJobTransport t(fast());
  auto cancels = t.subscribe_cancels().value();
  auto blocked = std::async(std::launch::async, [&] { return t.fetch_deliveries("demo.kind", JobPriority::kNormal, 1, 10s); });
  std::this_thread::sleep_for(10ms);
  t.shut_down();
  EXPECT_FALSE(t.is_open());
  ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
  auto result = blocked.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "transport is down");
  EXPECT_EQ(t.publish_job(message("j")).error().message, "transport is down");
  EXPECT_EQ(t.publish_event("s", JobEvent{"e", nullptr}).error().message, "transport is down");
  EXPECT_EQ(t.broadcast_cancel("j").error().message, "transport is down");
  EXPECT_FALSE(t.subscribe_events("s", 0));
  EXPECT_FALSE(cancels->next({}).has_value());
  EXPECT_TRUE(t.advertise_kind("still.fine"));
}

}  // namespace
}  // namespace ruk::jobs

namespace ruk::jobs {
namespace {

// Guards against lost or doubled hand-outs when many threads publish and fetch at once.
TEST(MemoryJobTransportConcurrency, EveryPublishedJobIsHandedOutExactlyOnce) {
  MemoryJobTransport t(fast());
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 300;
  std::atomic<int> acked{0};
  std::mutex seen_mutex;
  std::multiset<std::string> seen;

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        const auto priority = i % 3 == 0 ? JobPriority::kHigh : JobPriority::kNormal;
        ASSERT_TRUE(t.publish_job(message(std::to_string(p) + "-" + std::to_string(i), "demo.kind", priority)));
      }
    });
  }
  for (int c = 0; c < 4; ++c) {
    threads.emplace_back([&] {
      while (acked.load() < kProducers * kPerProducer) {
        for (auto priority : {JobPriority::kHigh, JobPriority::kNormal}) {
          auto fetched = t.fetch_deliveries("demo.kind", priority, 7, 5ms).value();
          for (auto& d : fetched) {
            {
              std::lock_guard lock(seen_mutex);
              seen.insert(d->message().id);
            }
            ASSERT_TRUE(d->ack());
            ++acked;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProducers * kPerProducer));
  for (const std::string& id : seen) ASSERT_EQ(seen.count(id), 1u) << id;
}

}  // namespace
}  // namespace ruk::jobs
