// A sequence of byte chunks read one after another by its one owner: a body being stored, or the
// content of a stored object being read. Dropping the stream stops the producer.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::blob {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // The next chunk, nothing at the end, or the I/O error that ends the stream early.
  [[nodiscard]] virtual Result<std::optional<std::string>, std::string> next() = 0;
  // As next(), giving up once `wait` has passed without a chunk: none then, and the stream stays
  // readable. A stream that cannot time a wait answers as next() does.
  [[nodiscard]] virtual std::optional<Result<std::optional<std::string>, std::string>> next_for(
      std::chrono::nanoseconds /*wait*/) {
    return next();
  }
};

// A stream over chunks held in memory.
[[nodiscard]] std::unique_ptr<ByteStream> stream_of_chunks(std::vector<std::string> chunks);

// Reads chunks into one buffer until it holds `limit` bytes (taking from each chunk only what is
// still missing, and dropping the rest of the stream unread) or the stream ends.
[[nodiscard]] Result<std::string, std::string> read_blob_prefix(ByteStream& body, std::uint64_t limit);

}  // namespace ruk::blob
