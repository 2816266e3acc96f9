// The live stream of a person's notifications: the per-person limit of open streams, the timing
// of one stream (keep-alive, session checks, the deadline without a session) as a pure schedule,
// and the loop that runs one stream on its own thread. The registry is safe from any thread (one
// mutex, held only for a check and an update); a schedule belongs to its stream's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ruk/core/events/live_event_bus.hpp"

namespace ruk::domain {

inline constexpr std::size_t kMaxNotificationStreams = 8;

class NotificationStreamRegistry : public std::enable_shared_from_this<NotificationStreamRegistry> {
 public:
  // A person's slot; releasing it (destruction) frees the slot.
  class Slot {
   public:
    Slot(std::shared_ptr<NotificationStreamRegistry> registry, std::string user_id);
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot();

   private:
    std::shared_ptr<NotificationStreamRegistry> registry_;
    std::string user_id_;
  };

  // A slot, or none when the person already holds kMaxNotificationStreams. Create the registry
  // with std::make_shared.
  [[nodiscard]] std::optional<Slot> try_take(const std::string& user_id);
  [[nodiscard]] std::size_t open_streams(const std::string& user_id) const;

 private:
  void release(const std::string& user_id);
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> open_;  // guarded by mutex_; only counts above zero
};

struct NotificationStreamTimes {
  std::chrono::seconds keep_alive{25};
  std::chrono::seconds session_check{60};
  std::chrono::seconds without_session{900};
};

// When a stream must wake and what is due then. Pure: time comes in as arguments.
class NotificationStreamSchedule {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Due { kNothing, kKeepAlive, kCheckSession, kEnd };

  NotificationStreamSchedule(TimePoint opened, bool with_session, NotificationStreamTimes times = {});
  [[nodiscard]] TimePoint next_wake() const;
  // An event went out: the keep-alive waits again from now.
  void sent(TimePoint now);
  // What is due at `now`, one thing at a time (the end first); its timer starts again.
  [[nodiscard]] Due due(TimePoint now);

 private:
  NotificationStreamTimes times_;
  bool with_session_;
  TimePoint keep_alive_at_;
  TimePoint session_check_at_;
  TimePoint end_at_;
};

// The server-sent event of one live text: "notification" with its id, or "conversations" for an
// empty text.
[[nodiscard]] std::string notification_stream_event(const std::string& text);
inline constexpr std::string_view kStreamKeepAlive = ":\n\n";

struct NotificationStreamLoop {
  events::LiveTextReceiver texts;
  NotificationStreamSchedule schedule;
  // Hands one chunk to the client; false once the client is gone.
  std::function<bool(std::string)> send;
  // Whether the stream's session is still there and unexpired; a store error counts as alive.
  std::function<bool()> session_alive;
  std::function<NotificationStreamSchedule::TimePoint()> now;
};

// Runs the stream until its subscription closes, its session goes, its deadline passes or the
// client is gone. Blocks; runs on the stream's own thread.
void run_notification_stream(NotificationStreamLoop loop);

}  // namespace ruk::domain
