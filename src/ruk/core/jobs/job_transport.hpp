// The hand-off between code that announces stored jobs and the worker that runs them: per-kind
// and per-priority queues with visibility time-outs, dead letters, cancellation broadcasts, and a
// small event bus with replayable per-subject histories.
// Implementations are safe to call from any thread; blocking calls take a stop token.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/jobs/job_failure.hpp"
#include "ruk/core/jobs/job_message.hpp"

namespace ruk::jobs {

struct TransportError {
  std::string message;
};

inline constexpr std::string_view kTransportDown = "transport is down";

// An event as published: its type name (such as "job.status") and its data.
struct JobEvent {
  std::string name;
  boost::json::value data;
};

// One entry of a subject's event history.
struct StoredEvent {
  std::string name;
  boost::json::value data;
  std::uint64_t seq = 0;
};

struct QueueStats {
  std::uint64_t queued = 0;
  std::uint64_t in_flight = 0;
};

// One hand-out of a message. Settling operations act on the message's sequence number, so an
// earlier delivery of the same message acts on its latest hand-out; settling a message that is no
// longer in flight succeeds and does nothing.
class JobDelivery {
 public:
  virtual ~JobDelivery() = default;
  [[nodiscard]] virtual const JobMessage& message() const = 0;
  // 1 on the first hand-out of this job id.
  [[nodiscard]] virtual std::uint32_t delivery_count() const = 0;
  [[nodiscard]] virtual std::uint64_t sequence() const = 0;
  virtual Result<void, TransportError> ack() = 0;
  virtual Result<void, TransportError> retry_later(std::chrono::nanoseconds delay) = 0;
  virtual Result<void, TransportError> extend_visibility() = 0;
};

// A stream a caller owns; dropping it ends the subscription. `next` blocks until an item, the end
// of the stream (none) or the stop request (none).
template <class T>
class TransportStream {
 public:
  virtual ~TransportStream() = default;
  [[nodiscard]] virtual std::optional<T> next(std::stop_token stop) = 0;
};

using EventStream = TransportStream<Result<StoredEvent, TransportError>>;
using CancelStream = TransportStream<std::string>;
using DeliveryStream = TransportStream<std::unique_ptr<JobDelivery>>;

class JobTransport {
 public:
  virtual ~JobTransport() = default;

  virtual Result<void, TransportError> prepare_consumers(const std::vector<std::string>& kinds) = 0;
  // Queues the message unless its id already waits (or is in flight) in its queue.
  virtual Result<void, TransportError> publish_job(const JobMessage& message) = 0;
  // Queues the message even when its id is already there.
  virtual Result<void, TransportError> republish_job(const JobMessage& message) = 0;
  [[nodiscard]] virtual QueueStats queue_stats(std::string_view kind, JobPriority priority) = 0;
  // Hands out up to `max` messages of one queue, waiting up to `block` (or until `stop`) when there
  // is none.
  virtual Result<std::vector<std::unique_ptr<JobDelivery>>, TransportError> fetch_deliveries(
      std::string_view kind, JobPriority priority, std::size_t max, std::chrono::nanoseconds block,
      std::stop_token stop = {}) = 0;
  virtual Result<void, TransportError> publish_dead_letter(const JobMessage& message, const JobFailure& failure) = 0;
  // Answers the event's sequence number.
  virtual Result<std::uint64_t, TransportError> publish_event(std::string_view subject, JobEvent event) = 0;
  // Replays the subject's history after `after`, then follows it live.
  virtual Result<std::unique_ptr<EventStream>, TransportError> subscribe_events(std::string_view subject,
                                                                                std::uint64_t after) = 0;
  virtual Result<void, TransportError> broadcast_cancel(std::string_view job_id) = 0;
  // Deliveries whose delivery budget the transport gave up on.
  virtual Result<std::unique_ptr<DeliveryStream>, TransportError> exhausted_deliveries() = 0;
  virtual Result<std::unique_ptr<CancelStream>, TransportError> subscribe_cancels() = 0;
  virtual Result<void, TransportError> advertise_kind(std::string_view kind) = 0;
  virtual Result<bool, TransportError> kind_has_consumer(std::string_view kind) = 0;
  virtual Result<void, TransportError> store_value(std::string_view key, std::string_view value) = 0;
  virtual Result<std::optional<std::string>, TransportError> load_value(std::string_view key) = 0;
  [[nodiscard]] virtual bool is_open() const = 0;
};

}  // namespace ruk::jobs
