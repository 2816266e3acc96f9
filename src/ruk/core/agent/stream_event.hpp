// The events of a streamed Messages API answer as records, and the strict reader of one event's
// data. Value types and a pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"

namespace ruk::agent {

struct TextDelta {
  std::string text;
};
struct ThinkingDelta {
  std::string thinking;
};
struct SignatureDelta {
  std::string signature;
};
struct InputJsonDelta {
  std::string partial_json;
};
struct CompactionDelta {
  std::optional<std::string> content;
};
struct ReasoningData {
  boost::json::value data;
};
struct OtherDelta {};
using Delta = std::variant<TextDelta, ThinkingDelta, SignatureDelta, InputJsonDelta, CompactionDelta, ReasoningData,
                           OtherDelta>;

struct MessageStart {
  boost::json::value message;
};
struct ContentBlockStart {
  std::uint64_t index = 0;
  boost::json::value content_block;
};
struct ContentBlockDelta {
  std::uint64_t index = 0;
  Delta delta;
};
struct ContentBlockStop {
  std::uint64_t index = 0;
};
struct MessageDelta {
  std::optional<std::string> stop_reason;
  std::optional<boost::json::value> usage;
};
struct MessageStop {};
struct Ping {};
// The provider's description of an error; each member is empty when absent.
struct ApiErrorBody {
  std::string type;
  std::string message;
};
struct ErrorEvent {
  ApiErrorBody error;
};
struct UnknownEvent {
  std::string type;
};

using StreamEvent = std::variant<MessageStart, ContentBlockStart, ContentBlockDelta, ContentBlockStop, MessageDelta,
                                 MessageStop, Ping, ErrorEvent, UnknownEvent>;

// Reads one event's data text: unlisted members are ignored, a listed one given twice or missing
// fails ("duplicate field `x`", "missing field `x`"), as does a value of the wrong kind.
[[nodiscard]] Result<StreamEvent, std::string> parse_stream_event(std::string_view data);

}  // namespace ruk::agent
