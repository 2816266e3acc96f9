// A bounded broadcast channel: every receiver reads every value sent after it subscribed, at its
// own pace; when the buffer is full the oldest value is overwritten and a receiver that had not
// read it learns how many it missed. Safe from any thread; the lock is never held across a wait
// for anything but the channel's own condition.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

namespace ruk::jobs {

template <class T>
class BroadcastChannel : public std::enable_shared_from_this<BroadcastChannel<T>> {
 public:
  struct Received {
    enum class Kind { kValue, kLagged, kClosed, kStopped };
    Kind kind = Kind::kClosed;
    T value{};
    std::uint64_t missed = 0;
  };

  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept : channel_(std::move(other.channel_)), position_(other.position_) {}
    Receiver& operator=(Receiver&& other) noexcept {
      release();
      channel_ = std::move(other.channel_);
      position_ = other.position_;
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Blocks until a value, a lag notice, the channel's close or the stop request.
    Received receive(std::stop_token stop) { return channel_->receive(position_, stop); }

   private:
    friend class BroadcastChannel;
    Receiver(std::shared_ptr<BroadcastChannel> channel, std::uint64_t position)
        : channel_(std::move(channel)), position_(position) {}
    void release() {
      if (channel_) channel_->unsubscribe();
      channel_.reset();
    }
    std::shared_ptr<BroadcastChannel> channel_;
    std::uint64_t position_ = 0;
  };

  explicit BroadcastChannel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Answers whether anyone was subscribed; with no receiver the value is dropped.
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || receivers_ == 0) return false;
      buffer_.push_back(std::move(value));
      if (buffer_.size() > capacity_) buffer_.pop_front();
      ++sent_;
    }
    changed_.notify_all();
    return true;
  }

  [[nodiscard]] Receiver subscribe() {
    std::lock_guard lock(mutex_);
    ++receivers_;
    return Receiver(this->shared_from_this(), sent_);
  }

  // Receivers drain what is buffered, then see the close.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  void unsubscribe() {
    std::lock_guard lock(mutex_);
    --receivers_;
  }

  Received receive(std::uint64_t& position, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait(lock, stop, [&] { return position < sent_ || closed_; });
    if (!ready) return Received{Received::Kind::kStopped, T{}, 0};
    const std::uint64_t oldest = sent_ - buffer_.size();
    if (position < oldest) {
      const std::uint64_t missed = oldest - position;
      position = oldest;
      return Received{Received::Kind::kLagged, T{}, missed};
    }
    if (position < sent_) {
      Received r{Received::Kind::kValue, buffer_[static_cast<std::size_t>(position - oldest)], 0};
      ++position;
      return r;
    }
    return Received{Received::Kind::kClosed, T{}, 0};
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> buffer_;
  std::size_t capacity_;
  std::uint64_t sent_ = 0;  // values ever sent; a receiver's position counts in the same units
  std::size_t receivers_ = 0;
  bool closed_ = false;
};

}  // namespace ruk::jobs
