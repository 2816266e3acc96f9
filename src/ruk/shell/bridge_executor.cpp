#include "ruk/shell/bridge_executor.hpp"

namespace ruk::shell {

BridgeExecutor::~BridgeExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool BridgeExecutor::spawn(Task task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  // An idle thread not yet claimed by an earlier task takes it; otherwise a new thread does.
  if (idle_ >= queue_.size()) {
    ready_.notify_one();
  } else {
    threads_.emplace_back([this] { run_worker(); });
  }
  return true;
}

void BridgeExecutor::run_worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace ruk::shell
