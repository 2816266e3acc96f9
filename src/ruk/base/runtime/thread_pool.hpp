// A fixed pool of worker threads running queued tasks, and the Runtime that pairs a handler pool
// with a larger pool for blocking work. Safe to call from any thread; the destructor stops taking
// work, finishes what is queued and joins.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace ruk {

class ThreadPool {
 public:
  using Task = std::move_only_function<void()>;

  ThreadPool(std::size_t threads, std::string name);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a task. Answers false once the pool is shutting down (the task is not run).
  bool post(Task task);

  // Queues a callable and answers a future of its result. An exception escaping the callable
  // is stored in the future rather than ending the worker.
  template <class F>
  [[nodiscard]] auto submit(F&& fn) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    std::packaged_task<R()> task(std::forward<F>(fn));
    auto future = task.get_future();
    if (!post([task = std::move(task)]() mutable { task(); })) {
      std::promise<R> refused;
      refused.set_exception(std::make_exception_ptr(std::runtime_error("thread pool is shut down")));
      return refused.get_future();
    }
    return future;
  }

  // Stops taking work, runs what is queued and joins the threads. Idempotent.
  void shutdown();


 private:
  void run_worker();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::once_flag joined_;
  std::vector<std::thread> threads_;
};

// The process's executors: `spawn` for short handler work, `spawn_blocking` for work that may
// block for long (file and network I/O, password hashing, index searches), so it never starves
// the handlers.
class Runtime {
 public:
  struct Options {
    std::size_t handler_threads = 0;   // 0: one per hardware thread
    std::size_t blocking_threads = 32;
  };

  Runtime();
  explicit Runtime(Options options);

  template <class F>
  [[nodiscard]] auto spawn(F&& fn) {
    return handlers_.submit(std::forward<F>(fn));
  }
  template <class F>
  [[nodiscard]] auto spawn_blocking(F&& fn) {
    return blocking_.submit(std::forward<F>(fn));
  }

  void shutdown();

 private:
  ThreadPool handlers_;
  ThreadPool blocking_;
};

}  // namespace ruk
