// The blob store of the Local organisation: each object is one file under the `blobs` directory
// of the data directory, at the path its key spells. A write goes to a file in `.staging`, is
// flushed, renamed into place in one step and its directories flushed, so readers see the old
// object or the new one, never a mixture. Keeps no lock and no shared state: safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ruk/core/blob/blob_store.hpp"

namespace ruk::blob {

class FsBlobStore final : public BlobStore {
 public:
  explicit FsBlobStore(std::filesystem::path root) : root_(std::move(root)) {}

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  Result<std::uint64_t, BlobError> put_blob(std::string_view key, ByteStream& body,
                                            std::optional<std::uint64_t> expected_length) override;
  // The body reads lazily from the open file, in chunks of at most 262,144 bytes.
  Result<BlobRead, BlobError> get_blob_range(std::string_view key, std::optional<ByteRange> range) override;
  Result<void, BlobError> copy_blob(std::string_view from, std::string_view to) override;
  Result<void, BlobError> delete_blob(std::string_view key) override;
  Result<std::uint64_t, BlobError> delete_blob_prefix(std::string_view prefix) override;

  // The keys that begin with the prefix, in byte order; hidden names (".staging") are never listed.
  [[nodiscard]] Result<std::vector<std::string>, BlobError> list_blob_keys(std::string_view prefix) const;

  // The file of a key: segments that are empty, begin with "." or hold "\", ":" or NUL are refused.
  [[nodiscard]] Result<std::filesystem::path, BlobError> blob_path(std::string_view key) const;

 private:
  [[nodiscard]] std::filesystem::path staging_path() const;
  [[nodiscard]] Result<void, BlobError> commit_staged_blob(const std::filesystem::path& staged,
                                                           std::string_view key) const;

  std::filesystem::path root_;
};

// Opens the store under `data_dir`/blobs, creating it and its `.staging` directory when missing
// and clearing what interrupted writes left in `.staging`. Fails with the system's error text.
[[nodiscard]] Result<std::shared_ptr<FsBlobStore>, std::string> open_fs_blob_store(const std::filesystem::path& data_dir);

}  // namespace ruk::blob
