// Streaming bodies over a bounded channel of chunks: the producer (a handler's worker, the
// bridge's upload feeder) sends chunks and closes the channel at the end; the Body reads them.
// The channel is shared between the two sides; either may be on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>

#include "ruk/api/http/body.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/runtime/channel.hpp"

namespace ruk::api {

// A chunk, or the error that ends the body early.
using BodyChunk = Result<std::string, std::string>;
using BodyChannel = Channel<BodyChunk>;

// A body that yields the channel's chunks until it is closed and drained. A reader that is
// cancelled through `stop` sees an error instead of waiting on.
[[nodiscard]] Body body_from_channel(std::shared_ptr<BodyChannel> channel, std::stop_token stop = {});

struct StreamingBody {
  std::shared_ptr<BodyChannel> sender;
  Body body;
};

// A bounded channel (capacity 0 means unbounded) and the body that reads it.
[[nodiscard]] StreamingBody make_streaming_body(std::size_t capacity, std::stop_token stop = {});

}  // namespace ruk::api
