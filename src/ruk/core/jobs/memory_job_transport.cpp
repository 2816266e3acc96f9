#include "ruk/core/jobs/memory_job_transport.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "ruk/base/time.hpp"
#include "ruk/core/jobs/broadcast_channel.hpp"

namespace ruk::jobs {
namespace {

using SteadyClock = std::chrono::steady_clock;
using SteadyTime = SteadyClock::time_point;

// A job id from its first announcement until the delivery of its own entry is acknowledged.
struct Pending {
  std::uint64_t seq = 0;  // the entry that holds the id
  // An announcement that came while that entry was in flight: the job may have finished and been
  // stored anew under the same id, so it is queued when the entry is acknowledged.
  std::optional<std::pair<std::uint64_t, JobMessage>> deferred;
};

struct Queue {
  std::deque<std::pair<std::uint64_t, JobMessage>> entries;
  std::unordered_map<std::string, Pending> pending;
};

using QueueKey = std::pair<std::string, JobPriority>;

struct InFlight {
  QueueKey key;
  JobMessage message;
  SteadyTime deadline;
};

struct LiveEvent {
  std::string subject;
  StoredEvent event;
};

TransportError down_error() { return TransportError{std::string(kTransportDown)}; }

// now + d without overflowing the clock for very long delays; a negative delay is none.
SteadyTime deadline_after(SteadyTime now, std::chrono::nanoseconds d) {
  return saturating_after(now, std::max(d, std::chrono::nanoseconds::zero()));
}

// A "job.status" event whose status is final and whose error, if any, is a failure record.
bool is_final_job_status(const JobEvent& event) {
  if (event.name != "job.status" || !event.data.is_object()) return false;
  const auto& data = event.data.as_object();
  const auto* status = data.if_contains("status");
  if (status == nullptr || !status->is_string()) return false;
  const std::string_view name = status->as_string();
  if (name != "succeeded" && name != "failed" && name != "cancelled" && name != "dead") return false;
  const auto* error = data.if_contains("error");
  if (error == nullptr || error->is_null()) return true;
  if (!error->is_object()) return false;
  const auto* code = error->as_object().if_contains("code");
  const auto* message = error->as_object().if_contains("message");
  return code != nullptr && code->is_string() && message != nullptr && message->is_string();
}

}  // namespace

struct MemoryJobTransport::State {
  explicit State(MemoryTransportSettings s)
      : settings(std::move(s)),
        cancels(std::make_shared<BroadcastChannel<std::string>>(settings.cancel_capacity)),
        events(std::make_shared<BroadcastChannel<LiveEvent>>(settings.event_capacity)) {}

  const MemoryTransportSettings settings;
  std::atomic<bool> down{false};

  mutable std::mutex mutex;
  std::uint64_t job_seq = 0;
  std::map<QueueKey, Queue> queues;
  std::unordered_map<std::uint64_t, InFlight> in_flight;
  std::unordered_map<std::string, std::uint32_t> delivery_counts;
  std::set<std::string, std::less<>> kinds;
  std::set<std::string, std::less<>> held_back;  // registered kinds that cannot run at the moment
  std::map<std::string, std::string, std::less<>> values;
  std::deque<std::pair<JobMessage, JobFailure>> dead_letters;
  std::uint64_t event_seq = 0;
  std::map<std::string, std::vector<StoredEvent>, std::less<>> histories;
  std::deque<std::pair<SteadyTime, std::string>> linger;
  // Messages handed back with a delay, keyed by when they re-enter their queue.
  std::multimap<SteadyTime, std::pair<std::uint64_t, JobMessage>> delayed;

  // Wake-up notifier: waiters read the generation before they look at the queues, so a signal
  // sent in between is not lost.
  std::mutex wake_mutex;
  std::condition_variable_any wake;
  std::uint64_t generation = 0;

  std::shared_ptr<BroadcastChannel<std::string>> cancels;
  std::shared_ptr<BroadcastChannel<LiveEvent>> events;

  void signal() {
    {
      std::lock_guard lock(wake_mutex);
      ++generation;
    }
    wake.notify_all();
  }

  std::uint64_t current_generation() {
    std::lock_guard lock(wake_mutex);
    return generation;
  }

  Queue& queue_for(const JobMessage& m) { return queues[QueueKey{m.job_type, m.priority}]; }

  // Under `mutex`: an entry back in its queue stands for the job again, so an announcement
  // deferred while it was in flight is dropped.
  void drop_deferred(Queue& queue, std::uint64_t seq, const std::string& id) {
    if (auto it = queue.pending.find(id); it != queue.pending.end() && it->second.seq == seq) it->second.deferred.reset();
  }

  // Under `mutex`: moves expired in-flight messages and due retries back to their queues' tails.
  void requeue_due(SteadyTime now) {
    std::vector<std::uint64_t> expired;
    for (const auto& [seq, entry] : in_flight) {
      if (entry.deadline <= now) expired.push_back(seq);
    }
    for (std::uint64_t seq : expired) {
      auto node = in_flight.extract(seq);
      Queue& queue = queues[node.mapped().key];
      drop_deferred(queue, seq, node.mapped().message.id);
      queue.entries.emplace_back(seq, std::move(node.mapped().message));
    }
    while (!delayed.empty() && delayed.begin()->first <= now) {
      auto node = delayed.extract(delayed.begin());
      auto& [seq, message] = node.mapped();
      queue_for(message).entries.emplace_back(seq, std::move(message));
    }
  }

  Result<void, TransportError> publish(const JobMessage& message, bool skip_pending) {
    if (down.load()) return fail(down_error());
    {
      std::lock_guard lock(mutex);
      const std::uint64_t seq = ++job_seq;
      Queue& queue = queue_for(message);
      if (skip_pending) {
        auto [it, added] = queue.pending.try_emplace(message.id, Pending{seq, std::nullopt});
        if (!added) {
          if (in_flight.contains(it->second.seq)) it->second.deferred.emplace(seq, message);
          return {};
        }
      }
      queue.entries.emplace_back(seq, message);
    }
    signal();
    return {};
  }
};

namespace {

class MemoryDelivery final : public JobDelivery {
 public:
  MemoryDelivery(std::shared_ptr<MemoryJobTransport::State> state, JobMessage message, std::uint64_t seq,
                 std::uint32_t count)
      : state_(std::move(state)), message_(std::move(message)), seq_(seq), count_(count) {}

  const JobMessage& message() const override { return message_; }
  std::uint32_t delivery_count() const override { return count_; }
  std::uint64_t sequence() const override { return seq_; }

  // Clears only what this delivery holds: an entry announced again meanwhile keeps the id pending.
  Result<void, TransportError> ack() override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->in_flight.erase(seq_) == 0) return {};
    }
    bool requeued = false;
    {
      std::lock_guard lock(state_->mutex);
      Queue& queue = state_->queue_for(message_);
      auto it = queue.pending.find(message_.id);
      if (it == queue.pending.end() || it->second.seq != seq_) return {};
      if (it->second.deferred) {
        it->second.seq = it->second.deferred->first;
        queue.entries.push_back(std::move(*it->second.deferred));
        it->second.deferred.reset();
        requeued = true;
      } else {
        queue.pending.erase(it);
      }
      if (state_->settings.limits) state_->delivery_counts.erase(message_.id);
    }
    if (requeued) state_->signal();
    return {};
  }

  Result<void, TransportError> retry_later(std::chrono::nanoseconds delay) override {
    {
      std::lock_guard lock(state_->mutex);
      auto node = state_->in_flight.extract(seq_);
      if (node.empty()) return {};
      state_->drop_deferred(state_->queue_for(message_), seq_, message_.id);
      const SteadyTime now = SteadyClock::now();
      if (delay <= std::chrono::nanoseconds::zero()) {
        state_->queue_for(message_).entries.emplace_back(seq_, std::move(node.mapped().message));
      } else {
        state_->delayed.emplace(deadline_after(now, delay), std::pair{seq_, std::move(node.mapped().message)});
      }
    }
    // A blocked fetch recomputes how long to sleep, so a short delay is served on time.
    state_->signal();
    return {};
  }

  Result<void, TransportError> extend_visibility() override {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->in_flight.find(seq_); it != state_->in_flight.end()) {
      it->second.deadline = deadline_after(SteadyClock::now(), state_->settings.visibility_timeout);
    }
    return {};
  }

 private:
  std::shared_ptr<MemoryJobTransport::State> state_;
  JobMessage message_;
  std::uint64_t seq_;
  std::uint32_t count_;
};

class MemoryEventStream final : public EventStream {
 public:
  MemoryEventStream(std::vector<StoredEvent> replay, BroadcastChannel<LiveEvent>::Receiver receiver,
                    std::string subject, std::uint64_t cursor)
      : replay_(std::move(replay)), receiver_(std::move(receiver)), subject_(std::move(subject)), cursor_(cursor) {}

  std::optional<Result<StoredEvent, TransportError>> next(std::stop_token stop) override {
    if (replayed_ < replay_.size()) return Result<StoredEvent, TransportError>(std::move(replay_[replayed_++]));
    while (true) {
      auto received = receiver_.receive(stop);
      using Kind = BroadcastChannel<LiveEvent>::Received::Kind;
      switch (received.kind) {
        case Kind::kValue:
          if (received.value.subject == subject_ && received.value.event.seq > cursor_) {
            return Result<StoredEvent, TransportError>(std::move(received.value.event));
          }
          continue;
        case Kind::kLagged:
          return Result<StoredEvent, TransportError>(
              fail(TransportError{fmt::format("event stream lagged: {}", received.missed)}));
        case Kind::kClosed:
        case Kind::kStopped:
          return std::nullopt;
      }
    }
  }

 private:
  std::vector<StoredEvent> replay_;
  std::size_t replayed_ = 0;
  BroadcastChannel<LiveEvent>::Receiver receiver_;
  std::string subject_;
  std::uint64_t cursor_;
};

class MemoryCancelStream final : public CancelStream {
 public:
  explicit MemoryCancelStream(BroadcastChannel<std::string>::Receiver receiver) : receiver_(std::move(receiver)) {}

  std::optional<std::string> next(std::stop_token stop) override {
    while (true) {
      auto received = receiver_.receive(stop);
      using Kind = BroadcastChannel<std::string>::Received::Kind;
      if (received.kind == Kind::kValue) return std::move(received.value);
      if (received.kind == Kind::kLagged) continue;  // lost notices: the stored flag still stops the job
      return std::nullopt;
    }
  }

 private:
  BroadcastChannel<std::string>::Receiver receiver_;
};

class EmptyDeliveryStream final : public DeliveryStream {
 public:
  std::optional<std::unique_ptr<JobDelivery>> next(std::stop_token) override { return std::nullopt; }
};

}  // namespace

MemoryJobTransport::MemoryJobTransport(MemoryTransportSettings settings)
    : state_(std::make_shared<State>(std::move(settings))) {}

MemoryJobTransport::~MemoryJobTransport() { shut_down(); }

void MemoryJobTransport::shut_down() {
  state_->down.store(true);
  state_->cancels->close();
  state_->events->close();
  state_->signal();
}

bool MemoryJobTransport::is_open() const { return !state_->down.load(); }

Result<void, TransportError> MemoryJobTransport::prepare_consumers(const std::vector<std::string>&) { return {}; }

Result<void, TransportError> MemoryJobTransport::publish_job(const JobMessage& message) {
  return state_->publish(message, true);
}

Result<void, TransportError> MemoryJobTransport::republish_job(const JobMessage& message) {
  return state_->publish(message, false);
}

QueueStats MemoryJobTransport::queue_stats(std::string_view kind, JobPriority priority) {
  std::lock_guard lock(state_->mutex);
  state_->requeue_due(SteadyClock::now());
  const QueueKey key{std::string(kind), priority};
  QueueStats stats;
  if (auto it = state_->queues.find(key); it != state_->queues.end()) stats.queued = it->second.entries.size();
  stats.in_flight = static_cast<std::uint64_t>(std::count_if(
      state_->in_flight.begin(), state_->in_flight.end(), [&](const auto& entry) { return entry.second.key == key; }));
  return stats;
}

Result<std::vector<std::unique_ptr<JobDelivery>>, TransportError> MemoryJobTransport::fetch_deliveries(
    std::string_view kind, JobPriority priority, std::size_t max, std::chrono::nanoseconds block,
    std::stop_token stop) {
  const SteadyTime deadline = deadline_after(SteadyClock::now(), block);
  const QueueKey key{std::string(kind), priority};
  std::vector<std::unique_ptr<JobDelivery>> out;
  while (true) {
    if (state_->down.load()) return fail(down_error());
    const std::uint64_t seen = state_->current_generation();
    SteadyTime now;
    SteadyTime wake_at;
    {
      std::lock_guard lock(state_->mutex);
      now = SteadyClock::now();
      state_->requeue_due(now);
      Queue& queue = state_->queues[key];
      const std::size_t n = std::min(max, queue.entries.size());
      for (std::size_t i = 0; i < n; ++i) {
        auto [seq, message] = std::move(queue.entries.front());
        queue.entries.pop_front();
        const std::uint32_t count = ++state_->delivery_counts[message.id];
        state_->in_flight.insert_or_assign(
            seq, InFlight{key, message, deadline_after(now, state_->settings.visibility_timeout)});
        out.push_back(std::make_unique<MemoryDelivery>(state_, std::move(message), seq, count));
      }
      wake_at = std::min(deadline, deadline_after(now, state_->settings.fetch_poll));
      if (!state_->delayed.empty()) wake_at = std::min(wake_at, state_->delayed.begin()->first);
    }
    if (!out.empty() || now >= deadline || stop.stop_requested()) return out;
    std::unique_lock lock(state_->wake_mutex);
    state_->wake.wait_until(lock, stop, wake_at, [&] { return state_->generation != seen; });
  }
}

Result<void, TransportError> MemoryJobTransport::publish_dead_letter(const JobMessage& message,
                                                                     const JobFailure& failure) {
  if (state_->down.load()) return fail(down_error());
  std::lock_guard lock(state_->mutex);
  state_->dead_letters.emplace_back(message, failure);
  if (state_->settings.limits) {
    while (state_->dead_letters.size() > state_->settings.limits->dead_letter_cap) state_->dead_letters.pop_front();
  }
  return {};
}

Result<std::uint64_t, TransportError> MemoryJobTransport::publish_event(std::string_view subject, JobEvent event) {
  if (state_->down.load()) return fail(down_error());
  StoredEvent stored;
  {
    std::lock_guard lock(state_->mutex);
    const bool final_status = is_final_job_status(event);
    stored = StoredEvent{std::move(event.name), std::move(event.data), ++state_->event_seq};
    auto history = state_->histories.find(subject);
    if (history == state_->histories.end()) history = state_->histories.emplace(std::string(subject), std::vector<StoredEvent>{}).first;
    history->second.push_back(stored);
    if (const auto& limits = state_->settings.limits) {
      const SteadyTime now = SteadyClock::now();
      if (final_status) state_->linger.emplace_back(now, std::string(subject));
      while (!state_->linger.empty() && now - state_->linger.front().first >= limits->event_linger) {
        state_->histories.erase(state_->linger.front().second);
        state_->linger.pop_front();
      }
    }
  }
  const std::uint64_t seq = stored.seq;
  state_->events->send(LiveEvent{std::string(subject), std::move(stored)});
  return seq;
}

Result<std::unique_ptr<EventStream>, TransportError> MemoryJobTransport::subscribe_events(std::string_view subject,
                                                                                          std::uint64_t after) {
  if (state_->down.load()) return fail(down_error());
  auto receiver = state_->events->subscribe();
  std::vector<StoredEvent> replay;
  {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->histories.find(subject); it != state_->histories.end()) {
      for (const StoredEvent& e : it->second) {
        if (e.seq > after) replay.push_back(e);
      }
    }
  }
  const std::uint64_t cursor = replay.empty() ? after : replay.back().seq;
  return std::unique_ptr<EventStream>(
      std::make_unique<MemoryEventStream>(std::move(replay), std::move(receiver), std::string(subject), cursor));
}

Result<void, TransportError> MemoryJobTransport::broadcast_cancel(std::string_view job_id) {
  if (state_->down.load()) return fail(down_error());
  state_->cancels->send(std::string(job_id));
  return {};
}

Result<std::unique_ptr<DeliveryStream>, TransportError> MemoryJobTransport::exhausted_deliveries() {
  return std::unique_ptr<DeliveryStream>(std::make_unique<EmptyDeliveryStream>());
}

Result<std::unique_ptr<CancelStream>, TransportError> MemoryJobTransport::subscribe_cancels() {
  return std::unique_ptr<CancelStream>(std::make_unique<MemoryCancelStream>(state_->cancels->subscribe()));
}

Result<void, TransportError> MemoryJobTransport::advertise_kind(std::string_view kind) {
  std::lock_guard lock(state_->mutex);
  state_->kinds.emplace(kind);
  return {};
}

Result<bool, TransportError> MemoryJobTransport::kind_has_consumer(std::string_view kind) {
  std::lock_guard lock(state_->mutex);
  return state_->kinds.contains(kind) && !state_->held_back.contains(kind);
}

void MemoryJobTransport::hold_back_kind(std::string_view kind, bool held_back) {
  std::lock_guard lock(state_->mutex);
  if (held_back)
    state_->held_back.emplace(kind);
  else if (auto found = state_->held_back.find(kind); found != state_->held_back.end())
    state_->held_back.erase(found);
}

Result<void, TransportError> MemoryJobTransport::store_value(std::string_view key, std::string_view value) {
  std::lock_guard lock(state_->mutex);
  state_->values.insert_or_assign(std::string(key), std::string(value));
  return {};
}

Result<std::optional<std::string>, TransportError> MemoryJobTransport::load_value(std::string_view key) {
  std::lock_guard lock(state_->mutex);
  if (auto it = state_->values.find(key); it != state_->values.end()) return std::optional<std::string>(it->second);
  return std::optional<std::string>{};
}

std::vector<std::pair<JobMessage, JobFailure>> MemoryJobTransport::dead_letters() const {
  std::lock_guard lock(state_->mutex);
  return {state_->dead_letters.begin(), state_->dead_letters.end()};
}

}  // namespace ruk::jobs
