// The live hints one client receives for one space: the space's subscription on the live bus,
// checked again for `read_content` on every "members" or "workspace" hint and at least every 300
// seconds, ending with a last "revoked" hint when the caller lost access. The stream is used by
// the one task that serves the client; it holds no lock and waits only on its subscription.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/events/live_event_bus.hpp"

namespace ruk::domain {

inline constexpr std::chrono::seconds kSpaceStreamRecheck{300};

class SpaceEventStream {
 public:
  SpaceEventStream(SpaceServices services, Caller caller, std::string organisation_id, std::string workspace_id,
                   events::LiveHintReceiver subscription, std::chrono::nanoseconds recheck = kSpaceStreamRecheck);

  // The next hint to send, waiting for it; none once the stream has ended (after "revoked", when
  // the subscription is closed, or when `stop` fires).
  [[nodiscard]] std::optional<events::LiveHint> next(std::stop_token stop = {});

 private:
  [[nodiscard]] bool still_allowed() const;

  SpaceServices services_;
  Caller caller_;
  std::string organisation_id_;
  std::string workspace_id_;
  events::LiveHintReceiver subscription_;
  std::chrono::nanoseconds recheck_;
  std::optional<std::chrono::steady_clock::time_point> next_check_;  // set when first polled
  bool favour_subscription_ = true;  // when a hint and a due check are both ready, they take turns
  bool revoked_ = false;
};

// streamSpaceEvents: `read_content` on the space, then a subscription from now on. 503
// "live_unavailable" without a live bus.
[[nodiscard]] SpaceResult<SpaceEventStream> open_space_event_stream(const SpaceServices& services,
                                                                    const Caller& caller,
                                                                    const std::string& organisation_id,
                                                                    const std::string& workspace_id);

}  // namespace ruk::domain
