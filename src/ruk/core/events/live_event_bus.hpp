// The in-process live bus: clients' streams subscribe to a space's subject or
// to a person's subject, and publishers send hints or texts to every
// subscriber of exactly that subject. Publishing never fails and never waits
// on a subscriber: each subscriber's queue is bounded, and one that falls that
// far behind is cut off (its receiver closed, so its stream ends and the client
// refetches on reconnect), which keeps a client that stopped reading from
// holding memory without bound. A subscriber leaves by dropping or closing its
// receiver; it is removed by the next call that walks its list.
// Safe from any thread: each list has its own lock, held only for one walk.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/runtime/channel.hpp"
#include "ruk/core/events/live_hint.hpp"

namespace ruk::events {

using LiveHintReceiver = std::shared_ptr<Channel<LiveHint>>;
using LiveTextReceiver = std::shared_ptr<Channel<std::string>>;

class LiveEventBus {
 public:
  static constexpr std::size_t kDefaultQueueLimit = 256;

  // `queue_limit`: how many hints or texts a subscriber may have waiting (at least 1).
  explicit LiveEventBus(std::size_t queue_limit = kDefaultQueueLimit);
  // Closes every receiver still open, so that the streams reading them end.
  ~LiveEventBus();
  LiveEventBus(const LiveEventBus&) = delete;
  LiveEventBus& operator=(const LiveEventBus&) = delete;

  // A new subscriber of the space subject of the organisation and space.
  LiveHintReceiver subscribe_subject(std::string_view organisation_id, std::string_view workspace_id);
  // A new subscriber of the personal subject of the organisation and person.
  LiveTextReceiver subscribe_user_events(std::string_view organisation_id, std::string_view user_id);
  // Publishes one hint of `kind`, with no other part set, on the space subject.
  void publish_subject(std::string_view organisation_id, std::string_view workspace_id, LiveHintKind kind);

  // Sends every hint, in order, to each subscriber of exactly `subject`.
  void publish_hints(std::string_view subject, const std::vector<LiveHint>& hints);
  // Sends the text once to each personal subscriber of exactly `subject`.
  void send_user_text(std::string_view subject, const std::string& text);

 private:
  template <class T>
  struct Subscriber {
    std::string subject;
    std::weak_ptr<Channel<T>> channel;
  };

  const std::size_t queue_limit_;
  std::mutex hints_mutex_;
  std::vector<Subscriber<LiveHint>> hint_subscribers_;  // guarded by hints_mutex_
  std::mutex texts_mutex_;
  std::vector<Subscriber<std::string>> text_subscribers_;  // guarded by texts_mutex_
};

}  // namespace ruk::events
