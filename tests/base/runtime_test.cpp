#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ruk/base/runtime/channel.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/base/runtime/task_local.hpp"
#include "ruk/base/runtime/thread_pool.hpp"
#include "ruk/base/runtime/timer.hpp"

namespace ruk {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedChannelHandsOverInOrder) {
  Channel<int> ch(2);
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ch.send(i), SendStatus::kSent);
    ch.close();
  });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ch.recv(), i);
  EXPECT_EQ(ch.recv(), std::nullopt);  // closed and drained
  producer.join();
}

TEST(Channel, TrySendOnAFullChannelAndAfterClose) {
  Channel<int> ch(1);
  EXPECT_EQ(ch.try_send(1), SendStatus::kSent);
  EXPECT_EQ(ch.try_send(2), SendStatus::kFull);
  ch.close();
  EXPECT_EQ(ch.try_send(3), SendStatus::kClosed);
  EXPECT_EQ(ch.try_recv(), 1);  // what was queued before close is still delivered
  EXPECT_EQ(ch.try_recv(), std::nullopt);
}

// Guards against waiters that sleep for ever when the channel closes under them.
TEST(Channel, CloseWakesWaitingReadersAndWriters) {
  Channel<int> empty(1);
  Channel<int> full(1);
  ASSERT_EQ(full.send(0), SendStatus::kSent);
  std::latch started(4);
  std::atomic<int> readers_done = 0, writers_closed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      started.count_down();
      if (!empty.recv()) ++readers_done;
    });
    threads.emplace_back([&] {
      started.count_down();
      if (full.send(1) == SendStatus::kClosed) ++writers_closed;
    });
  }
  started.wait();
  empty.close();
  full.close();
  for (auto& t : threads) t.join();
  EXPECT_EQ(readers_done, 2);
  EXPECT_EQ(writers_closed, 2);
}

// Guards against a cancelled task that stays blocked in a wait.
TEST(Channel, CancellationIsSeenByAWaitingTask) {
  Channel<int> ch(1);
  std::stop_source stop;
  std::optional<int> got = 42;
  std::thread reader([&] { got = ch.recv(stop.get_token()); });
  stop.request_stop();
  reader.join();
  EXPECT_EQ(got, std::nullopt);

  ASSERT_EQ(ch.send(1), SendStatus::kSent);
  std::stop_source stop_writer;
  SendStatus status = SendStatus::kSent;
  std::thread writer([&] { status = ch.send(2, stop_writer.get_token()); });
  stop_writer.request_stop();
  writer.join();
  EXPECT_EQ(status, SendStatus::kCancelled);
  EXPECT_EQ(ch.recv_for(10ms), 1);
  EXPECT_EQ(ch.recv_for(10ms), std::nullopt);
}

TEST(ThreadPool, RunsTasksAndCarriesExceptionsIntoTheFuture) {
  Runtime runtime(Runtime::Options{.handler_threads = 4, .blocking_threads = 2});
  std::vector<std::future<int>> results;
  for (int i = 0; i < 50; ++i) results.push_back(runtime.spawn([i] { return i * i; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(results[i].get(), i * i);

  auto failing = runtime.spawn_blocking([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_EQ(runtime.spawn([] { return 7; }).get(), 7);  // the worker survived
}

TEST(ThreadPool, ShutdownRunsQueuedWorkAndRefusesNew) {
  std::atomic<int> ran = 0;
  ThreadPool pool(2, "test");
  for (int i = 0; i < 20; ++i) pool.post([&] { ++ran; });
  pool.shutdown();
  EXPECT_EQ(ran, 20);
  EXPECT_FALSE(pool.post([] {}));
  EXPECT_THROW(pool.submit([] { return 1; }).get(), std::runtime_error);
}

// Guards against a task waiting behind a blocked one (a request past its deadline still running):
// blocked tasks each hold a thread and the next task still starts; idle threads end on their own.
TEST(ElasticPool, NoTaskWaitsBehindABlockedOneAndIdleThreadsRetire) {
  ElasticPool pool("test", 20ms);
  std::latch all_started(8);
  std::latch release(1);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(pool.post([&] {
      all_started.count_down();
      release.wait();
    }));
  }
  all_started.wait();  // eight blocked tasks run at once
  EXPECT_EQ(pool.threads(), 8u);
  release.count_down();
  while (pool.threads() > 0) std::this_thread::sleep_for(5ms);  // awaits the keep-alive
  std::atomic<int> ran = 0;
  ASSERT_TRUE(pool.post([&] { ++ran; }));
  pool.shutdown();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(pool.post([] {}));
}

TEST(TimerQueue, RunsInDeadlineOrderAndHonoursCancel) {
  TimerQueue timers;
  Channel<std::string> fired;
  timers.schedule_after(30ms, [&] { (void)fired.send("late"); });
  const auto cancelled = timers.schedule_after(10ms, [&] { (void)fired.send("cancelled"); });
  timers.schedule_after(1ms, [&] { (void)fired.send("early"); });
  EXPECT_TRUE(timers.cancel(cancelled));
  EXPECT_EQ(fired.recv_for(5s), "early");
  EXPECT_EQ(fired.recv_for(5s), "late");
  EXPECT_FALSE(timers.cancel(cancelled));
  EXPECT_EQ(fired.recv_for(50ms), std::nullopt);
}

TEST(SleepFor, EndsEarlyWhenCancelled) {
  EXPECT_TRUE(sleep_for(1ms, {}));
  std::stop_source stop;
  std::thread canceller([&] { stop.request_stop(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep_for(60s, stop.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  canceller.join();
}

struct RequestTag {};
using RequestId = TaskLocal<std::string, RequestTag>;

// Guards against context leaking between tasks or being lost when work moves thread.
TEST(TaskLocal, ScopesNestAndTravelOnlyByCapture) {
  EXPECT_EQ(RequestId::get(), nullptr);
  {
    RequestId::Scope outer(std::string("r1"));
    {
      RequestId::Scope inner(std::string("r2"));
      EXPECT_EQ(*RequestId::get(), "r2");
    }
    EXPECT_EQ(*RequestId::get(), "r1");

    ThreadPool pool(1, "test");
    EXPECT_EQ(pool.submit([] { return RequestId::current(); }).get(), std::nullopt);
    auto captured = RequestId::current();
    EXPECT_EQ(pool.submit([captured] {
                RequestId::Scope scope(captured);
                return RequestId::current();
              }).get(),
              "r1");
    EXPECT_EQ(pool.submit([] { return RequestId::current(); }).get(), std::nullopt);
  }
  EXPECT_EQ(RequestId::get(), nullptr);
}

}  // namespace
}  // namespace ruk
