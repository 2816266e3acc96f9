#include "ruk/core/domain/space_events.hpp"

#include "ruk/core/domain/space_access.hpp"

namespace ruk::domain {

SpaceEventStream::SpaceEventStream(SpaceServices services, Caller caller, std::string organisation_id,
                                   std::string workspace_id, events::LiveHintReceiver subscription,
                                   std::chrono::nanoseconds recheck)
    : services_(std::move(services)),
      caller_(std::move(caller)),
      organisation_id_(std::move(organisation_id)),
      workspace_id_(std::move(workspace_id)),
      subscription_(std::move(subscription)),
      recheck_(recheck) {}

bool SpaceEventStream::still_allowed() const {
  // Any failure, a store failure included, ends the stream: the client refetches on reconnect.
  return require_space_access(services_, caller_, organisation_id_, workspace_id_, SpaceAccess::kReadContent)
      .has_value();
}

std::optional<events::LiveHint> SpaceEventStream::next(std::stop_token stop) {
  if (revoked_) return std::nullopt;
  const auto now = std::chrono::steady_clock::now;
  if (!next_check_) next_check_ = saturating_after(now(), recheck_);
  const auto revoke = [&] {
    revoked_ = true;
    events::LiveHint hint;
    hint.kind = events::LiveHintKind::revoked;
    return std::optional(hint);
  };
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    const bool favour_subscription = favour_subscription_;
    favour_subscription_ = !favour_subscription_;
    const bool due = now() >= *next_check_;

    std::optional<events::LiveHint> hint;
    if (!due) {
      hint = subscription_->recv_for(*next_check_ - now(), stop);
    } else if (favour_subscription) {
      hint = subscription_->try_recv();
    }
    if (hint) {
      if (hint->kind != events::LiveHintKind::members && hint->kind != events::LiveHintKind::workspace) return hint;
      if (!still_allowed()) return revoke();
      return hint;
    }
    if (subscription_->is_closed() && subscription_->size() == 0) return std::nullopt;
    if (now() >= *next_check_) {
      next_check_ = saturating_after(now(), recheck_);
      if (!still_allowed()) return revoke();
    }
  }
}

SpaceResult<SpaceEventStream> open_space_event_stream(const SpaceServices& services, const Caller& caller,
                                                      const std::string& organisation_id,
                                                      const std::string& workspace_id) {
  RUK_CHECK(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kReadContent));
  if (!services.live) {
    return fail(SpaceError::refused(503, "live_unavailable", "live updates are not available; poll instead"));
  }
  return SpaceEventStream(services, caller, organisation_id, workspace_id,
                          services.live->subscribe_subject(organisation_id, workspace_id));
}

}  // namespace ruk::domain
