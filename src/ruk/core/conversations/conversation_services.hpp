// What the conversation operations read and write: the stores, the time, the rollout gate of the
// people features, the job queue, the services of other areas, and how they wait between
// attempts. Built once when the organisation opens; copies share every component (each guards
// itself), so a copy may be used from any thread. A request's copy carries its stop token.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "ruk/base/time.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::domain {
class ReleaseGate;
struct SpaceServices;
}
namespace ruk::jobs {
struct JobQueue;
}

namespace ruk::conversations {

class ConversationNeighbours;

// How the operations wait between attempts: the monotonic clock, the sleep (cut short by a stop
// token; false when stopped) and the random draw of a jitter. Tests inject all three, so no test
// waits for real.
struct Pacing {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep;
  std::function<std::uint64_t()> random;

  // The real monotonic clock, the runtime's cancellable sleep and a per-thread generator.
  [[nodiscard]] static Pacing real();
};

struct ConversationServices {
  store::Stores stores;
  std::shared_ptr<const Clock> clock;
  // The rollout gate of the conversations-with-people features; none counts as closed.
  std::shared_ptr<domain::ReleaseGate> release_gate;
  // None: no turn can be queued ("agent_unavailable").
  std::shared_ptr<jobs::JobQueue> jobs;
  // The other areas; the base class answers as the Local organisation needs.
  std::shared_ptr<ConversationNeighbours> neighbours;
  // Organisations, spaces and members: the space guard conversations pass and the liveness of
  // spaces. Required wherever a conversation of a space is checked.
  std::shared_ptr<const domain::SpaceServices> spaces;
  Pacing pacing = Pacing::real();
  // The request's cancellation: waits end early once it is requested.
  std::stop_token stop;

  [[nodiscard]] Instant now() const { return clock->now(); }
};

}  // namespace ruk::conversations
