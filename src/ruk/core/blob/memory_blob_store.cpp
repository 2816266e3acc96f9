#include "ruk/core/blob/memory_blob_store.hpp"

namespace ruk::blob {

namespace {

// Yields a slice of shared bytes as one chunk; the bytes stay alive while the stream does.
class SharedSliceStream final : public ByteStream {
 public:
  SharedSliceStream(std::shared_ptr<const std::string> bytes, std::size_t offset, std::size_t length)
      : bytes_(std::move(bytes)), offset_(offset), length_(length) {}
  Result<std::optional<std::string>, std::string> next() override {
    if (done_) return std::optional<std::string>();
    done_ = true;
    return std::optional<std::string>(bytes_->substr(offset_, length_));
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::size_t offset_;
  std::size_t length_;
  bool done_ = false;
};

}  // namespace

Result<std::uint64_t, BlobError> MemoryBlobStore::put_blob(std::string_view key, ByteStream& body,
                                                           std::optional<std::uint64_t> expected_length) {
  std::string buffer;
  for (;;) {
    auto chunk = body.next();
    if (!chunk) return fail(BlobError::body_failed(chunk.error()));
    if (!*chunk) break;
    buffer += **chunk;
    if (expected_length && buffer.size() > *expected_length)
      return fail(BlobError::length_mismatch(*expected_length, buffer.size()));
  }
  if (expected_length && buffer.size() != *expected_length)
    return fail(BlobError::length_mismatch(*expected_length, buffer.size()));
  const std::uint64_t total = buffer.size();
  auto bytes = std::make_shared<const std::string>(std::move(buffer));
  std::lock_guard lock(mutex_);
  objects_.insert_or_assign(std::string(key), std::move(bytes));
  return total;
}

Result<BlobRead, BlobError> MemoryBlobStore::get_blob_range(std::string_view key, std::optional<ByteRange> range) {
  Bytes bytes;
  {
    std::lock_guard lock(mutex_);
    auto found = objects_.find(key);
    if (found == objects_.end()) return fail(BlobError::not_found());
    bytes = found->second;
  }
  BlobRead read;
  read.size = bytes->size();
  read.range = effective_range(range, read.size);
  const std::size_t offset = read.range ? read.range->first : 0;
  const std::size_t length = read.range ? read.range->last - read.range->first + 1 : read.size;
  read.body = std::make_unique<SharedSliceStream>(std::move(bytes), offset, length);
  return read;
}

Result<void, BlobError> MemoryBlobStore::copy_blob(std::string_view from, std::string_view to) {
  std::lock_guard lock(mutex_);
  auto found = objects_.find(from);
  if (found == objects_.end()) return fail(BlobError::not_found());
  Bytes bytes = found->second;
  objects_.insert_or_assign(std::string(to), std::move(bytes));
  return {};
}

Result<void, BlobError> MemoryBlobStore::delete_blob(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto found = objects_.find(key); found != objects_.end()) objects_.erase(found);
  return {};
}

Result<std::uint64_t, BlobError> MemoryBlobStore::delete_blob_prefix(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  std::uint64_t removed = 0;
  for (auto it = objects_.lower_bound(prefix); it != objects_.end() && it->first.starts_with(prefix);) {
    it = objects_.erase(it);
    ++removed;
  }
  return removed;
}

}  // namespace ruk::blob
