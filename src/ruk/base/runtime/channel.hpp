// A multi-producer, multi-consumer channel of values, bounded or unbounded, that can be closed.
// Safe to use from any number of threads. After close, senders are refused at once and receivers
// drain what is queued, then see the end. Waits can be interrupted through a std::stop_token.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ruk {

enum class SendStatus { kSent, kClosed, kFull, kCancelled, kTimedOut };

template <class T>
class Channel {
 public:
  // capacity 0 means unbounded.
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Waits for room (bounded) and queues the value; kClosed when the channel is or becomes closed.
  SendStatus send(T value, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!not_full_.wait(lock, stop, [&] { return closed_ || has_room(); })) return SendStatus::kCancelled;
    if (closed_) return SendStatus::kClosed;
    queue_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return SendStatus::kSent;
  }

  // Queues without waiting; kFull when a bounded channel has no room.
  SendStatus try_send(T value) {
    std::unique_lock lock(mutex_);
    if (closed_) return SendStatus::kClosed;
    if (!has_room()) return SendStatus::kFull;
    queue_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return SendStatus::kSent;
  }

  // Waits for a value; nothing once the channel is closed and drained, or the wait is cancelled.
  std::optional<T> recv(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!not_empty_.wait(lock, stop, [&] { return closed_ || !queue_.empty(); })) return std::nullopt;
    return pop_locked(lock);
  }

  // As recv, giving up after the timeout.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!not_empty_.wait_for(lock, stop, timeout, [&] { return closed_ || !queue_.empty(); })) return std::nullopt;
    return pop_locked(lock);
  }

  std::optional<T> try_recv() {
    std::unique_lock lock(mutex_);
    return pop_locked(lock);
  }

  // Refuses further sends and wakes every waiter. Idempotent.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  bool has_room() const { return capacity_ == 0 || queue_.size() < capacity_; }

  std::optional<T> pop_locked(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue_.front()));
    queue_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return value;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable_any not_empty_;
  std::condition_variable_any not_full_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace ruk
