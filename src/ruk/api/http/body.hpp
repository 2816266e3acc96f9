// The body of an in-process request or response: bytes held in memory, or a stream of chunks
// produced while the receiver reads (server-sent events, downloads, uploads).
// A Body is moved, not shared; a stream is read by one consumer at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::api {

// A source of body chunks. next() blocks until a chunk is ready; it answers nothing at the end of
// the body and an error text when the producer failed part-way.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  [[nodiscard]] virtual Result<std::optional<std::string>, std::string> next() = 0;
  // As next(), giving up once `wait` has passed without a chunk: none then, and the stream stays
  // readable (uploads refuse a client that pauses too long). Streams that cannot time a wait
  // answer as next() does.
  [[nodiscard]] virtual std::optional<Result<std::optional<std::string>, std::string>> next_for(
      std::chrono::nanoseconds /*wait*/) {
    return next();
  }
};

enum class BodyReadFailure { kTooLarge, kFailed };

struct BodyReadError {
  BodyReadFailure kind = BodyReadFailure::kFailed;
  std::string text;  // "length limit exceeded" for kTooLarge, the producer's text otherwise
};

class Body {
 public:
  Body() = default;
  Body(std::string bytes) : bytes_(std::move(bytes)) {}  // NOLINT(google-explicit-constructor)
  Body(const char* bytes) : bytes_(bytes) {}             // NOLINT(google-explicit-constructor)

  [[nodiscard]] static Body from_stream(std::shared_ptr<BodyStream> stream);

  [[nodiscard]] bool is_stream() const { return stream_ != nullptr; }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::string& bytes() { return bytes_; }
  [[nodiscard]] const std::shared_ptr<BodyStream>& stream() const { return stream_; }
  // The exact length when the body knows it (in-memory bytes).
  [[nodiscard]] std::optional<std::size_t> exact_size() const;

  // Collects the whole body, refusing one longer than `limit` bytes. Consumes a stream.
  [[nodiscard]] Result<std::string, BodyReadError> read_all(std::size_t limit);

 private:
  std::string bytes_;
  std::shared_ptr<BodyStream> stream_;
};

// A stream over chunks already in memory; handy for tests and for re-streaming.
[[nodiscard]] std::shared_ptr<BodyStream> stream_of_chunks(std::vector<std::string> chunks);

}  // namespace ruk::api
