// A pool that never queues one task behind another: each task goes to an idle thread, or to a new
// thread when none is idle, and threads idle longer than the keep-alive end. For work whose caller
// may stop waiting for it (a request answered at its deadline) while it runs on to a safe point.
// Safe to call from any thread; shutdown (and the destructor) waits for running tasks and joins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruk {

class ElasticPool {
 public:
  using Task = std::move_only_function<void()>;

  explicit ElasticPool(std::string name, std::chrono::milliseconds keep_alive = std::chrono::seconds(30));
  ~ElasticPool();
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Starts the task at once. Answers false once the pool is shutting down (the task is not run).
  bool post(Task task);

  // Stops taking work, lets running tasks end and joins every thread. Idempotent.
  void shutdown();

  // Threads alive now, busy or idle.
  [[nodiscard]] std::size_t threads() const;

 private:
  using Threads = std::list<std::thread>;
  void run_worker(Threads::iterator self);
  void join_retired(std::unique_lock<std::mutex>& lock);

  const std::string name_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Task> queue_;
  std::size_t waiting_ = 0;  // threads blocked waiting for a task
  bool stopping_ = false;
  Threads threads_;
  std::vector<std::thread> retired_;  // ended on their own, still to be joined
};

}  // namespace ruk
