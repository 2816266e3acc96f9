#include "ruk/core/domain/notification_stream.hpp"

#include <algorithm>

#include <boost/json.hpp>

namespace ruk::domain {

NotificationStreamRegistry::Slot::Slot(std::shared_ptr<NotificationStreamRegistry> registry, std::string user_id)
    : registry_(std::move(registry)), user_id_(std::move(user_id)) {}

NotificationStreamRegistry::Slot::~Slot() {
  if (registry_) registry_->release(user_id_);
}

std::optional<NotificationStreamRegistry::Slot> NotificationStreamRegistry::try_take(const std::string& user_id) {
  {
    std::lock_guard lock(mutex_);
    std::size_t& open = open_[user_id];
    if (open >= kMaxNotificationStreams) return std::nullopt;
    ++open;
  }
  return std::optional<Slot>(std::in_place, shared_from_this(), user_id);
}

std::size_t NotificationStreamRegistry::open_streams(const std::string& user_id) const {
  std::lock_guard lock(mutex_);
  auto found = open_.find(user_id);
  return found == open_.end() ? 0 : found->second;
}

void NotificationStreamRegistry::release(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  auto found = open_.find(user_id);
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}

NotificationStreamSchedule::NotificationStreamSchedule(TimePoint opened, bool with_session,
                                                       NotificationStreamTimes times)
    : times_(times),
      with_session_(with_session),
      keep_alive_at_(opened + times.keep_alive),
      session_check_at_(opened + times.session_check),
      end_at_(opened + times.without_session) {}

NotificationStreamSchedule::TimePoint NotificationStreamSchedule::next_wake() const {
  return std::min(keep_alive_at_, with_session_ ? session_check_at_ : end_at_);
}

void NotificationStreamSchedule::sent(TimePoint now) { keep_alive_at_ = now + times_.keep_alive; }

NotificationStreamSchedule::Due NotificationStreamSchedule::due(TimePoint now) {
  if (!with_session_ && now >= end_at_) return Due::kEnd;
  if (with_session_ && now >= session_check_at_) {
    session_check_at_ = now + times_.session_check;
    return Due::kCheckSession;
  }
  if (now >= keep_alive_at_) {
    keep_alive_at_ = now + times_.keep_alive;
    return Due::kKeepAlive;
  }
  return Due::kNothing;
}

std::string notification_stream_event(const std::string& text) {
  if (text.empty()) return "event: conversations\ndata: {}\n\n";
  return "event: notification\ndata: " + boost::json::serialize(boost::json::object{{"notification_id", text}}) +
         "\n\n";
}

void run_notification_stream(NotificationStreamLoop loop) {
  while (true) {
    const auto wait = std::max(loop.schedule.next_wake() - loop.now(), std::chrono::steady_clock::duration::zero());
    if (auto text = loop.texts->recv_for(wait)) {
      if (!loop.send(notification_stream_event(*text))) return;
      loop.schedule.sent(loop.now());
      continue;
    }
    if (loop.texts->is_closed() && loop.texts->size() == 0) return;  // the subscription ended
    switch (loop.schedule.due(loop.now())) {
      case NotificationStreamSchedule::Due::kEnd: return;
      case NotificationStreamSchedule::Due::kCheckSession:
        if (!loop.session_alive()) return;
        break;
      case NotificationStreamSchedule::Due::kKeepAlive:
        if (!loop.send(std::string(kStreamKeepAlive))) return;
        break;
      case NotificationStreamSchedule::Due::kNothing: break;
    }
  }
}

}  // namespace ruk::domain
