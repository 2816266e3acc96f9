#include "ruk/core/blob/blob_store.hpp"

#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/core/store/records/file_version_record.hpp"

namespace ruk::blob {

BlobError BlobError::invalid_key(std::string_view key) {
  std::string quoted;
  json::write_string(quoted, key);
  return unavailable(quoted + " is not a valid object key");
}

std::string BlobError::text() const {
  switch (kind) {
    case Kind::kNotFound:
      return "object not found";
    case Kind::kLengthMismatch:
      return fmt::format("the body had {} bytes, not the {} announced", actual, expected);
    case Kind::kBodyFailed:
      return "reading the body failed: " + detail;
    case Kind::kUnavailable:
      break;
  }
  return "object storage is unavailable: " + detail;
}

namespace {

class ChunkStream final : public ByteStream {
 public:
  explicit ChunkStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  Result<std::optional<std::string>, std::string> next() override {
    if (next_ >= chunks_.size()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(chunks_[next_++]));
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<ByteStream> stream_of_chunks(std::vector<std::string> chunks) {
  return std::make_unique<ChunkStream>(std::move(chunks));
}

Result<std::string, std::string> read_blob_prefix(ByteStream& body, std::uint64_t limit) {
  std::string buffer;
  while (buffer.size() < limit) {
    auto chunk = RUK_TRY(body.next());
    if (!chunk) break;
    buffer.append(*chunk, 0, std::min<std::uint64_t>(chunk->size(), limit - buffer.size()));
  }
  return buffer;
}

std::optional<ByteRange> effective_range(const std::optional<ByteRange>& requested, std::uint64_t size) {
  if (!requested || requested->first >= size || requested->last < requested->first) return std::nullopt;
  return ByteRange{requested->first, std::min(requested->last, size - 1)};
}

Result<BlobRead, BlobError> open_version_blob(BlobStore& store, const store::FileVersionRecord& version,
                                              std::optional<ByteRange> range) {
  return store.get_blob_range(version.object_key, range);
}

}  // namespace ruk::blob
