// The in-process job transport: everything lives in this process's memory and nothing survives a
// restart (the job store re-announces open jobs at start). Safe from any thread: the queue state
// sits behind one lock held for one short step at a time, never across a wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ruk/core/jobs/job_transport.hpp"

namespace ruk::jobs {

struct MemoryTransportLimits {
  std::size_t dead_letter_cap = 100;
  // How long a subject's history stays after its job reached a final status.
  std::chrono::nanoseconds event_linger = std::chrono::seconds{600};
};

struct MemoryTransportSettings {
  std::chrono::nanoseconds visibility_timeout = std::chrono::seconds{30};
  std::optional<MemoryTransportLimits> limits = MemoryTransportLimits{};
  std::size_t cancel_capacity = 256;
  std::size_t event_capacity = 4096;
  // Longest sleep of a blocked fetch between looks at the queues, so that expired visibility and
  // due retries (which send no wake-up) are noticed.
  std::chrono::nanoseconds fetch_poll = std::chrono::milliseconds{50};
};

class MemoryJobTransport final : public JobTransport {
 public:
  explicit MemoryJobTransport(MemoryTransportSettings settings = {});
  ~MemoryJobTransport() override;
  MemoryJobTransport(const MemoryJobTransport&) = delete;
  MemoryJobTransport& operator=(const MemoryJobTransport&) = delete;

  Result<void, TransportError> prepare_consumers(const std::vector<std::string>& kinds) override;
  Result<void, TransportError> publish_job(const JobMessage& message) override;
  Result<void, TransportError> republish_job(const JobMessage& message) override;
  QueueStats queue_stats(std::string_view kind, JobPriority priority) override;
  Result<std::vector<std::unique_ptr<JobDelivery>>, TransportError> fetch_deliveries(
      std::string_view kind, JobPriority priority, std::size_t max, std::chrono::nanoseconds block,
      std::stop_token stop = {}) override;
  Result<void, TransportError> publish_dead_letter(const JobMessage& message, const JobFailure& failure) override;
  Result<std::uint64_t, TransportError> publish_event(std::string_view subject, JobEvent event) override;
  Result<std::unique_ptr<EventStream>, TransportError> subscribe_events(std::string_view subject,
                                                                        std::uint64_t after) override;
  Result<void, TransportError> broadcast_cancel(std::string_view job_id) override;
  Result<std::unique_ptr<DeliveryStream>, TransportError> exhausted_deliveries() override;
  Result<std::unique_ptr<CancelStream>, TransportError> subscribe_cancels() override;
  Result<void, TransportError> advertise_kind(std::string_view kind) override;
  Result<bool, TransportError> kind_has_consumer(std::string_view kind) override;
  Result<void, TransportError> store_value(std::string_view key, std::string_view value) override;
  Result<std::optional<std::string>, TransportError> load_value(std::string_view key) override;
  bool is_open() const override;

  // A held-back kind stays registered but is reported as having no consumer, so that features
  // needing it say they are unavailable (agent turns while no model client is installed).
  void hold_back_kind(std::string_view kind, bool held_back);

  // Refuses further work ("transport is down") and ends every open stream. Idempotent.
  void shut_down();

  // The dead letters kept, oldest first.
  [[nodiscard]] std::vector<std::pair<JobMessage, JobFailure>> dead_letters() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ruk::jobs
