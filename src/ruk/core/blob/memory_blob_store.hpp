// The blob store kept in memory, for an organisation without a data directory: any text is a key,
// and every object is held whole. Safe from any thread; the lock is held only for one lookup or
// change of the map, never while a body is read.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ruk/core/blob/blob_store.hpp"

namespace ruk::blob {

class MemoryBlobStore final : public BlobStore {
 public:
  Result<std::uint64_t, BlobError> put_blob(std::string_view key, ByteStream& body,
                                            std::optional<std::uint64_t> expected_length) override;
  // The body yields the object (or its range) as one chunk; it keeps the bytes it was opened with.
  Result<BlobRead, BlobError> get_blob_range(std::string_view key, std::optional<ByteRange> range) override;
  Result<void, BlobError> copy_blob(std::string_view from, std::string_view to) override;
  Result<void, BlobError> delete_blob(std::string_view key) override;
  // In one critical section, so no other call sees a group half removed.
  Result<std::uint64_t, BlobError> delete_blob_prefix(std::string_view prefix) override;

 private:
  using Bytes = std::shared_ptr<const std::string>;
  std::mutex mutex_;
  std::map<std::string, Bytes, std::less<>> objects_;
};

}  // namespace ruk::blob
