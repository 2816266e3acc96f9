#include "ruk/api/http/body.hpp"

#include <utility>
#include <vector>

namespace ruk::api {

namespace {

class ChunkListStream final : public BodyStream {
 public:
  explicit ChunkListStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  Result<std::optional<std::string>, std::string> next() override {
    if (index_ >= chunks_.size()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(chunks_[index_++]));
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t index_ = 0;
};

}  // namespace

Body Body::from_stream(std::shared_ptr<BodyStream> stream) {
  Body body;
  body.stream_ = std::move(stream);
  return body;
}

std::optional<std::size_t> Body::exact_size() const {
  if (stream_) return std::nullopt;
  return bytes_.size();
}

Result<std::string, BodyReadError> Body::read_all(std::size_t limit) {
  if (!stream_) {
    if (bytes_.size() > limit) return fail(BodyReadError{BodyReadFailure::kTooLarge, "length limit exceeded"});
    return std::move(bytes_);
  }
  std::string out;
  auto stream = std::exchange(stream_, nullptr);
  for (;;) {
    auto chunk = stream->next();
    if (!chunk) return fail(BodyReadError{BodyReadFailure::kFailed, std::move(chunk).error()});
    if (!chunk->has_value()) break;
    if ((*chunk)->size() > limit - out.size()) {
      return fail(BodyReadError{BodyReadFailure::kTooLarge, "length limit exceeded"});
    }
    out += **chunk;
  }
  return out;
}

std::shared_ptr<BodyStream> stream_of_chunks(std::vector<std::string> chunks) {
  return std::make_shared<ChunkListStream>(std::move(chunks));
}

}  // namespace ruk::api
