// A fake of the model provider's Messages API on 127.0.0.1, for tests and for trying the assistant
// offline: POST /v1/messages answers scripted replies in order (streams of server-sent events
// written chunk by chunk, error answers, a stream held until released or cut off), every request is
// recorded, and a request nothing was scripted for gets 500. A responder function may decide the
// reply from the request instead of the script. GET /v1/models answers 200 when a key is sent.
// Safe to script and inspect from any thread while the server's threads answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

namespace httplib {
class Server;
}

namespace ruk::fake_provider {

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "text/event-stream";
  // The body, each chunk written and flushed on its own.
  std::vector<std::string> chunks;
  // After this many chunks the stream waits until release() (or the server stops).
  std::optional<std::size_t> hold_after;
  // The connection is dropped after the chunks, without the body's proper end.
  bool cut = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of the header (any letter case), "" when absent.
  [[nodiscard]] std::string header(std::string_view name) const;
};

// Server-sent-event frames of a Messages API stream.
namespace events {
[[nodiscard]] std::string frame(std::string_view event, const boost::json::object& data);
[[nodiscard]] std::string message_start(std::string_view model = "claude-sonnet-5-5");
[[nodiscard]] std::string block_start(std::size_t index, const boost::json::object& block);
[[nodiscard]] std::string text_start(std::size_t index);
[[nodiscard]] std::string text_delta(std::size_t index, std::string_view text);
[[nodiscard]] std::string thinking_start(std::size_t index);
[[nodiscard]] std::string thinking_delta(std::size_t index, std::string_view thinking);
[[nodiscard]] std::string tool_use_start(std::size_t index, std::string_view id, std::string_view name);
[[nodiscard]] std::string input_json_delta(std::size_t index, std::string_view partial_json);
[[nodiscard]] std::string compaction_start(std::size_t index);
[[nodiscard]] std::string compaction_delta(std::size_t index, std::string_view content);
[[nodiscard]] std::string block_stop(std::size_t index);
[[nodiscard]] std::string message_delta(std::string_view stop_reason);
[[nodiscard]] std::string message_stop();
[[nodiscard]] std::string ping();
[[nodiscard]] std::string error(std::string_view type, std::string_view message);
}  // namespace events

// A whole streamed message of one text block, its text sent in the given pieces.
[[nodiscard]] Reply text_reply(const std::vector<std::string>& pieces, std::string_view stop_reason = "end_turn");
[[nodiscard]] Reply text_reply(std::string_view text, std::string_view stop_reason = "end_turn");
// A message asking for one tool, its input sent as one JSON text.
[[nodiscard]] Reply tool_use_reply(std::string_view id, std::string_view name, std::string_view input_json,
                                   std::string_view lead_text = {});
// A stream of the given frames, one chunk each.
[[nodiscard]] Reply stream_of(std::vector<std::string> frames);
// An error answer with the provider's error body {"type":"error","error":{"type","message"}}.
[[nodiscard]] Reply error_reply(int status, std::string_view type, std::string_view message,
                                std::vector<std::pair<std::string, std::string>> headers = {});

using Responder = std::function<Reply(const RecordedRequest&)>;

class FakeProvider {
 public:
  // Listens on 127.0.0.1 at `port` (0: any free port).
  explicit FakeProvider(int port = 0);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  // "http://127.0.0.1:<port>"
  [[nodiscard]] const std::string& base_url() const { return base_url_; }

  void script(Reply reply);
  // Answers every request the script does not cover.
  void set_responder(Responder responder);

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests arrived; false after `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits until a reply is holding after its first chunks; false after `limit`.
  bool wait_until_held(std::chrono::milliseconds limit) const;
  // Lets every held stream go on.
  void release();

 private:
  void answer(const RecordedRequest& request, Reply reply, void* response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string base_url_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Reply> script_;
  Responder responder_;
  std::vector<RecordedRequest> requests_;
  std::size_t holding_ = 0;
  bool released_ = false;
  bool stopping_ = false;
};

}  // namespace ruk::fake_provider
