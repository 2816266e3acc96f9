// The store of large byte objects (file contents, images, exports) addressed by a text key of
// "/"-separated segments. Implementations are shared by the whole organisation and safe to call
// from any thread; every call is synchronous and may block on the medium, so callers on the
// handler pool hand long work to the blocking pool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/blob/blob_error.hpp"
#include "ruk/core/blob/byte_stream.hpp"

namespace ruk::store {
struct FileVersionRecord;
}

namespace ruk::blob {

// Both offsets inclusive.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct BlobRead {
  std::optional<ByteRange> range;  // the part the body covers; none: the whole object
  std::unique_ptr<ByteStream> body;
  std::uint64_t size = 0;  // of the whole object
};

// A requested range is honoured only when it starts inside the object and does not end before it
// starts; its end is then lowered to the object's last byte. Anything else reads the whole object.
[[nodiscard]] std::optional<ByteRange> effective_range(const std::optional<ByteRange>& requested, std::uint64_t size);

class BlobStore {
 public:
  virtual ~BlobStore() = default;

  // Stores the body under the key, replacing the object there; answers the bytes stored. With an
  // expected length the body must have exactly that many bytes. A failed put leaves the previous
  // object untouched and nothing partial under the key.
  [[nodiscard]] virtual Result<std::uint64_t, BlobError> put_blob(std::string_view key, ByteStream& body,
                                                                  std::optional<std::uint64_t> expected_length) = 0;
  [[nodiscard]] virtual Result<BlobRead, BlobError> get_blob_range(std::string_view key,
                                                                   std::optional<ByteRange> range) = 0;
  [[nodiscard]] virtual Result<void, BlobError> copy_blob(std::string_view from, std::string_view to) = 0;
  // Deleting a key that holds nothing succeeds.
  [[nodiscard]] virtual Result<void, BlobError> delete_blob(std::string_view key) = 0;
  // Removes every object whose key begins with the prefix (a plain text prefix); answers how many.
  // Stops at the first failure; objects removed before it stay removed.
  [[nodiscard]] virtual Result<std::uint64_t, BlobError> delete_blob_prefix(std::string_view prefix) = 0;
  // What domain code calls to remove a whole group of objects.
  [[nodiscard]] virtual Result<std::uint64_t, BlobError> purge_blob_prefix(std::string_view prefix) {
    return delete_blob_prefix(prefix);
  }
};

// The content of a file version: the ranged read of its object key.
[[nodiscard]] Result<BlobRead, BlobError> open_version_blob(BlobStore& store, const store::FileVersionRecord& version,
                                                            std::optional<ByteRange> range);

}  // namespace ruk::blob
