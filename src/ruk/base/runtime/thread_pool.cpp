#include "ruk/base/runtime/thread_pool.hpp"

#include <pthread.h>

namespace ruk {

ThreadPool::ThreadPool(std::size_t threads, std::string name) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { run_worker(); });
    // Thread names show in debuggers and profilers; Linux caps them at 15 characters.
    pthread_setname_np(threads_.back().native_handle(), name.substr(0, 15).c_str());
  }
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
  return true;
}

void ThreadPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  std::call_once(joined_, [this] {
    for (auto& t : threads_) {
      // A task that shuts down its own pool cannot join itself; that thread ends on its own.
      if (t.get_id() == std::this_thread::get_id()) t.detach();
      else t.join();
    }
  });
}

void ThreadPool::run_worker() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

namespace {
std::size_t default_handler_threads() {
  const auto n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : n;
}
}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : handlers_(options.handler_threads == 0 ? default_handler_threads() : options.handler_threads, "ruk-handler"),
      blocking_(options.blocking_threads, "ruk-blocking") {}

void Runtime::shutdown() {
  handlers_.shutdown();
  blocking_.shutdown();
}

}  // namespace ruk
