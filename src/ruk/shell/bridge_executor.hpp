// The executor of the command bridge, apart from the server's handler threads: a task that waits
// on an upload, or on the organisation's start, holds its own thread, and a new thread is made
// whenever none is idle, so no waiting task can hold up another. Idle threads are reused.
// Safe from any thread; the destructor lets running tasks finish and joins every thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ruk::shell {

class BridgeExecutor {
 public:
  using Task = std::move_only_function<void()>;

  BridgeExecutor() = default;
  ~BridgeExecutor();
  BridgeExecutor(const BridgeExecutor&) = delete;
  BridgeExecutor& operator=(const BridgeExecutor&) = delete;

  // Runs the task on an idle thread, or on a new one. False once the executor is shutting down.
  bool spawn(Task task);

 private:
  void run_worker();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ruk::shell
