#include "ruk/core/events/live_event_bus.hpp"

#include <algorithm>

namespace ruk::events {
namespace {

// Sends to each subscriber of `subject` and drops the subscribers whose receiver is gone. A
// subscriber whose queue is full is closed and dropped: its stream ends after what it holds.
template <class T, class Send>
void walk(std::vector<T>& subscribers, std::string_view subject, Send send) {
  std::erase_if(subscribers, [&](T& subscriber) {
    auto channel = subscriber.channel.lock();
    if (!channel || channel->is_closed()) return true;
    if (subscriber.subject != subject) return false;
    if (send(*channel)) return false;
    channel->close();
    return true;
  });
}

template <class T>
void close_all(std::vector<T>& subscribers) {
  for (T& subscriber : subscribers) {
    if (auto channel = subscriber.channel.lock()) channel->close();
  }
  subscribers.clear();
}

}  // namespace

LiveEventBus::LiveEventBus(std::size_t queue_limit) : queue_limit_(queue_limit == 0 ? 1 : queue_limit) {}

LiveEventBus::~LiveEventBus() {
  {
    std::lock_guard lock(hints_mutex_);
    close_all(hint_subscribers_);
  }
  std::lock_guard lock(texts_mutex_);
  close_all(text_subscribers_);
}

LiveHintReceiver LiveEventBus::subscribe_subject(std::string_view organisation_id, std::string_view workspace_id) {
  auto channel = std::make_shared<Channel<LiveHint>>(queue_limit_);
  std::lock_guard lock(hints_mutex_);
  hint_subscribers_.push_back({live_space_subject(organisation_id, workspace_id), channel});
  return channel;
}

LiveTextReceiver LiveEventBus::subscribe_user_events(std::string_view organisation_id, std::string_view user_id) {
  auto channel = std::make_shared<Channel<std::string>>(queue_limit_);
  std::lock_guard lock(texts_mutex_);
  text_subscribers_.push_back({live_user_subject(organisation_id, user_id), channel});
  return channel;
}

void LiveEventBus::publish_subject(std::string_view organisation_id, std::string_view workspace_id,
                                   LiveHintKind kind) {
  LiveHint hint;
  hint.kind = kind;
  publish_hints(live_space_subject(organisation_id, workspace_id), {hint});
}

void LiveEventBus::publish_hints(std::string_view subject, const std::vector<LiveHint>& hints) {
  std::lock_guard lock(hints_mutex_);
  walk(hint_subscribers_, subject, [&](Channel<LiveHint>& channel) {
    for (const LiveHint& hint : hints) {
      if (channel.try_send(hint) != SendStatus::kSent) return false;
    }
    return true;
  });
}

void LiveEventBus::send_user_text(std::string_view subject, const std::string& text) {
  std::lock_guard lock(texts_mutex_);
  walk(text_subscribers_, subject,
       [&](Channel<std::string>& channel) { return channel.try_send(text) == SendStatus::kSent; });
}

}  // namespace ruk::events
