#include "ruk/core/store/sqlite/database.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "ruk/core/store/sqlite/migrations.hpp"
#include "ruk/core/store/transient_retry.hpp"

namespace ruk::store::sqlite {

namespace {

namespace fs = std::filesystem;

StoreError cannot_make_private(const fs::path& path, const std::error_code& ec) {
  return StoreError::backend(fmt::format("cannot make {} private: {}", path.string(), ec.message()));
}

// Creates the data directory private to the user (its parents as usual), or tightens it to 0700.
StoreResult<void> make_private_directory(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (ec) return fail(cannot_make_private(dir, ec));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(cannot_make_private(dir, std::error_code(errno, std::generic_category())));
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return fail(cannot_make_private(dir, ec));
  return {};
}

// Tightens a file to 0600 when it exists. Done by path, never by opening the file: closing any
// descriptor of a database drops the locks this process's connections hold on it.
StoreResult<void> make_private_file(const fs::path& file) {
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(cannot_make_private(file, ec));
  return {};
}

StoreResult<std::unique_ptr<Connection>> open_once(const std::filesystem::path& path) {
  if (path.has_parent_path()) RUK_CHECK(make_private_directory(path.parent_path()));
  auto conn = RUK_TRY(Connection::open(path.string()));
  // SQLite gives its log and shared-memory files the database file's mode, so tightening the file
  // before the switch to WAL keeps new ones private; ones left by an earlier run are tightened below.
  RUK_CHECK(make_private_file(path));

  // Refuse a newer schema before switching the journal mode, which would rewrite the header.
  const int version = RUK_TRY(schema_version(*conn));
  if (version < 0 || version > kSchemaVersion) RUK_CHECK(migrate(*conn));

  std::string mode;
  RUK_CHECK(conn->query("PRAGMA journal_mode = WAL", {}, [&](const Row& row) -> StoreResult<bool> {
    mode = RUK_TRY(row.text(0));
    return false;
  }, Caching::kOnce));
  std::string lower = mode;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "wal")
    return fail(StoreError::backend(
        fmt::format("{} refused WAL mode (journal_mode is {})", path.string(), mode)));
  RUK_CHECK(conn->exec_script("PRAGMA synchronous = FULL"));
  RUK_CHECK(make_private_file(path.string() + "-wal"));
  RUK_CHECK(make_private_file(path.string() + "-shm"));
  RUK_CHECK(migrate(*conn));
  return conn;
}

}  // namespace

// Openers racing on a fresh file can meet a busy database where SQLite calls no busy handler (the
// switch to WAL, the first read of a WAL index another connection is building): such a failure
// is transient, and the whole sequence is safe to run again.
StoreResult<std::unique_ptr<Connection>> open_local_database(const std::filesystem::path& path) {
  return read_with_transient_retry([&] { return open_once(path); });
}

}  // namespace ruk::store::sqlite
