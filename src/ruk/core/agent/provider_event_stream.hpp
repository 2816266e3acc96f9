// The decoder of a streamed Messages API answer: server-sent-event framing read incrementally from
// the response body's chunks (the body is never buffered whole), each event's data read into a
// StreamEvent, error events and unreadable data turned into model errors.
// A stream is used by one thread at a time; nothing in it is shared.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/model_error.hpp"
#include "ruk/core/agent/stream_event.hpp"

namespace ruk::agent {

// The body of an accepted answer, chunk by chunk.
class ResponseBody {
 public:
  virtual ~ResponseBody() = default;
  // The next chunk; none at the end of the body or when `stop` fired; the transport's description
  // when reading failed (the body ends after it).
  [[nodiscard]] virtual Result<std::optional<std::string>, std::string> next_chunk(std::stop_token stop) = 0;
};

// Server-sent-event framing: complete lines are decoded as they arrive, and the data of each
// dispatched event is handed out; a line or event left open at the end of the body is dropped.
class SseDecoder {
 public:
  // Appends the chunk and adds the data of every event it completes to `events`, in order.
  void feed(std::string_view chunk, std::vector<std::string>& events);

 private:
  void take_line(std::string_view line, std::vector<std::string>& events);

  std::string buffer_;      // received bytes after the last line feed
  std::string data_;        // the data lines of the event being collected, joined with "\n"
  bool has_data_ = false;
};

using StreamItem = Result<StreamEvent, ModelError>;

// An event's data as an item: the event, or the model error an error event or unreadable data is.
[[nodiscard]] StreamItem stream_item_of(std::string_view data);

class ProviderEventStream {
 public:
  explicit ProviderEventStream(std::unique_ptr<ResponseBody> body) : body_(std::move(body)) {}

  // The next item in body order; none at the end of the stream or once `stop` fired. A transport
  // failure is one kStream item, after which the stream ends.
  [[nodiscard]] std::optional<StreamItem> next(std::stop_token stop = {});

 private:
  std::unique_ptr<ResponseBody> body_;
  SseDecoder decoder_;
  std::deque<StreamItem> ready_;
  std::vector<std::string> scratch_;
  bool ended_ = false;
};

}  // namespace ruk::agent
