#include "ruk/base/runtime/elastic_pool.hpp"

#include <pthread.h>

namespace ruk {

ElasticPool::ElasticPool(std::string name, std::chrono::milliseconds keep_alive)
    : name_(std::move(name)), keep_alive_(keep_alive) {}

ElasticPool::~ElasticPool() { shutdown(); }

bool ElasticPool::post(Task task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  join_retired(lock);
  queue_.push_back(std::move(task));
  // A waiting thread not yet woken for an earlier task takes this one; otherwise a new thread.
  if (waiting_ >= queue_.size()) {
    work_.notify_one();
    return true;
  }
  const auto self = threads_.emplace(threads_.end());
  // The new thread touches its own entry only under the lock held here.
  *self = std::thread([this, self] { run_worker(self); });
  pthread_setname_np(self->native_handle(), name_.substr(0, 15).c_str());
  return true;
}

void ElasticPool::run_worker(Threads::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++waiting_;
    const bool woken = work_.wait_for(lock, keep_alive_, [this] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (!woken || queue_.empty()) break;  // idle for too long, or shutting down with nothing left
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task held is released outside the lock
    lock.lock();
  }
  if (!stopping_) {
    // Ended on its own: the next post (or shutdown) joins it.
    retired_.push_back(std::move(*self));
    threads_.erase(self);
  }
}

void ElasticPool::join_retired(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  std::vector<std::thread> done = std::move(retired_);
  retired_.clear();
  lock.unlock();
  for (auto& t : done) t.join();  // each has left run_worker already or is about to
  lock.lock();
}

void ElasticPool::shutdown() {
  Threads threads;
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads = std::move(threads_);
    threads_.clear();
    retired = std::move(retired_);
    retired_.clear();
  }
  work_.notify_all();
  for (auto& t : retired) t.join();
  for (auto& t : threads) {
    // A task that shuts down its own pool cannot join itself; that thread ends on its own.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  }
}

std::size_t ElasticPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace ruk
