#include "ruk/core/blob/fs_blob_store.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/base/private_files.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::blob {

namespace {

constexpr std::size_t kReadChunk = 262'144;
constexpr std::string_view kStaging = ".staging";

BlobError io_failure(std::string_view what, const std::filesystem::path& path, std::error_code ec) {
  return BlobError::unavailable(std::string(what) + " " + path.string() + ": " + ec.message());
}

// Closes the descriptor when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { reset(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now and reports the close's own failure.
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return last_system_error();
    return {};
  }
  // Hands the descriptor over to the caller.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code flush_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_system_error();
  }
  return {};
}

// Reads the remaining bytes of an open file lazily.
class FileStream final : public ByteStream {
 public:
  FileStream(int fd, std::uint64_t remaining) : file_(fd), remaining_(remaining) {}
  Result<std::optional<std::string>, std::string> next() override {
    if (remaining_ == 0) {
      file_.reset();
      return std::optional<std::string>();
    }
    std::string chunk(std::min<std::uint64_t>(remaining_, kReadChunk), '\0');
    ssize_t n;
    do {
      n = ::read(file_.get(), chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(last_system_error().message());
    if (n == 0) return fail(std::string("the object is shorter than it was"));
    chunk.resize(static_cast<std::size_t>(n));
    remaining_ -= static_cast<std::uint64_t>(n);
    return std::optional<std::string>(std::move(chunk));
  }

 private:
  FileHandle file_;
  std::uint64_t remaining_;
};

bool valid_segment(std::string_view segment) {
  if (segment.empty() || segment.front() == '.') return false;
  return segment.find_first_of(std::string_view("\\:\0", 3)) == std::string_view::npos;
}

std::error_code copy_contents(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return {};
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return last_system_error();
    break;
  }
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (auto ec = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return ec;
  }
}

}  // namespace

Result<std::filesystem::path, BlobError> FsBlobStore::blob_path(std::string_view key) const {
  if (key.empty()) return fail(BlobError::invalid_key(key));
  std::filesystem::path path = root_;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = key.find('/', start);
    const std::string_view segment = key.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!valid_segment(segment)) return fail(BlobError::invalid_key(key));
    path /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path;
}

std::filesystem::path FsBlobStore::staging_path() const { return root_ / kStaging / new_uuid_v4_string(); }

Result<void, BlobError> FsBlobStore::commit_staged_blob(const std::filesystem::path& staged,
                                                        std::string_view key) const {
  const auto destination = RUK_TRY(blob_path(key));
  const auto parent = destination.parent_path();
  if (auto ec = create_private_directories(parent)) return fail(io_failure("creating", parent, ec));
  if (::rename(staged.c_str(), destination.c_str()) != 0)
    return fail(io_failure("moving the object to", destination, last_system_error()));
  for (auto dir = parent;; dir = dir.parent_path()) {
    if (auto ec = sync_directory(dir)) return fail(io_failure("flushing", dir, ec));
    if (dir == root_ || !dir.has_relative_path()) break;
  }
  return {};
}

Result<std::uint64_t, BlobError> FsBlobStore::put_blob(std::string_view key, ByteStream& body,
                                                       std::optional<std::uint64_t> expected_length) {
  RUK_CHECK(blob_path(key));
  const auto staged = staging_path();
  FileHandle file(open_private_file(staged));
  if (!file.valid()) return fail(io_failure("creating", staged, last_system_error()));

  auto write_and_commit = [&]() -> Result<std::uint64_t, BlobError> {
    std::uint64_t total = 0;
    for (;;) {
      auto chunk = body.next();
      if (!chunk) return fail(BlobError::body_failed(chunk.error()));
      if (!*chunk) break;
      total += (*chunk)->size();
      if (expected_length && total > *expected_length)
        return fail(BlobError::length_mismatch(*expected_length, total));
      if (auto ec = write_all(file.get(), **chunk)) return fail(io_failure("writing", staged, ec));
    }
    if (expected_length && total != *expected_length) return fail(BlobError::length_mismatch(*expected_length, total));
    if (auto ec = flush_file(file.get())) return fail(io_failure("flushing", staged, ec));
    if (auto ec = file.close()) return fail(io_failure("closing", staged, ec));
    RUK_CHECK(commit_staged_blob(staged, key));
    return total;
  };
  auto result = write_and_commit();
  if (!result) {
    file.reset();
    ::unlink(staged.c_str());
  }
  return result;
}

Result<BlobRead, BlobError> FsBlobStore::get_blob_range(std::string_view key, std::optional<ByteRange> range) {
  const auto path = RUK_TRY(blob_path(key));
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return fail(BlobError::not_found());
    return fail(io_failure("opening", path, last_system_error()));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(io_failure("reading the size of", path, last_system_error()));
  BlobRead read;
  read.size = static_cast<std::uint64_t>(info.st_size);
  read.range = effective_range(range, read.size);
  std::uint64_t remaining = read.size;
  if (read.range) {
    if (::lseek(file.get(), static_cast<off_t>(read.range->first), SEEK_SET) < 0)
      return fail(io_failure("seeking in", path, last_system_error()));
    remaining = read.range->last - read.range->first + 1;
  }
  read.body = std::make_unique<FileStream>(file.release(), remaining);
  return read;
}

Result<void, BlobError> FsBlobStore::copy_blob(std::string_view from, std::string_view to) {
  const auto source = RUK_TRY(blob_path(from));
  RUK_CHECK(blob_path(to));
  FileHandle input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) {
    if (errno == ENOENT) return fail(BlobError::not_found());
    return fail(io_failure("opening", source, last_system_error()));
  }
  const auto staged = staging_path();
  FileHandle output(open_private_file(staged));
  if (!output.valid()) return fail(io_failure("creating", staged, last_system_error()));
  auto copy_and_commit = [&]() -> Result<void, BlobError> {
    if (auto ec = copy_contents(input.get(), output.get())) return fail(io_failure("copying", source, ec));
    if (auto ec = flush_file(output.get())) return fail(io_failure("flushing", staged, ec));
    if (auto ec = output.close()) return fail(io_failure("closing", staged, ec));
    return commit_staged_blob(staged, to);
  };
  auto result = copy_and_commit();
  if (!result) {
    output.reset();
    ::unlink(staged.c_str());
  }
  return result;
}

Result<void, BlobError> FsBlobStore::delete_blob(std::string_view key) {
  const auto path = RUK_TRY(blob_path(key));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(io_failure("deleting", path, last_system_error()));
  return {};
}

Result<std::vector<std::string>, BlobError> FsBlobStore::list_blob_keys(std::string_view prefix) const {
  std::vector<std::string> keys;
  std::vector<std::pair<std::filesystem::path, std::string>> pending{{root_, std::string()}};
  while (!pending.empty()) {
    auto [dir, dir_key] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator entries(dir, ec);
    if (ec == std::errc::no_such_file_or_directory) continue;
    if (ec) return fail(io_failure("listing", dir, ec));
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.' || !is_valid_utf8(name)) continue;
      std::string key = dir_key.empty() ? name : dir_key + "/" + name;
      std::error_code type_ec;
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
        const std::string as_dir = key + "/";
        if (prefix.starts_with(as_dir) || std::string_view(as_dir).starts_with(prefix))
          pending.emplace_back(it->path(), std::move(key));
      } else if (key.starts_with(prefix)) {
        keys.push_back(std::move(key));
      }
    }
    if (ec) return fail(io_failure("listing", dir, ec));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

Result<std::uint64_t, BlobError> FsBlobStore::delete_blob_prefix(std::string_view prefix) {
  const auto keys = RUK_TRY(list_blob_keys(prefix));
  for (const auto& key : keys) RUK_CHECK(delete_blob(key));
  return keys.size();
}

Result<std::shared_ptr<FsBlobStore>, std::string> open_fs_blob_store(const std::filesystem::path& data_dir) {
  const auto root = data_dir / "blobs";
  const auto staging = root / kStaging;
  std::vector<std::filesystem::path> created;
  if (auto ec = create_private_directories(staging, &created)) return fail("creating " + staging.string() + ": " + ec.message());
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    if (auto ec = sync_directory(it->parent_path())) return fail("flushing " + it->parent_path().string() + ": " + ec.message());
  }
  std::error_code ec;
  std::filesystem::directory_iterator entries(staging, ec);
  if (ec) return fail("listing " + staging.string() + ": " + ec.message());
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ::unlink(it->path().c_str());  // a leftover that cannot be removed waits for the next start
  }
  if (ec) return fail("listing " + staging.string() + ": " + ec.message());
  return std::make_shared<FsBlobStore>(root);
}

}  // namespace ruk::blob
