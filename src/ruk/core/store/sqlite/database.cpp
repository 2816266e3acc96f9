#include "ruk/core/store/sqlite/database.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "ruk/core/store/sqlite/migrations.hpp"

namespace ruk::store::sqlite {

namespace {

// SQLite gives its WAL and shared-memory files the database file's mode, so creating the file
// ourselves keeps all three private to the user.
StoreResult<void> create_private_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(StoreError::backend(fmt::format("cannot create {}: {}", path.string(), std::strerror(errno))));
  ::close(fd);
  return {};
}

}  // namespace

StoreResult<std::unique_ptr<Connection>> open_local_database(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) RUK_CHECK(create_private_file(path));
  auto conn = RUK_TRY(Connection::open(path.string()));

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
  RUK_CHECK(migrate(*conn));
  return conn;
}

}  // namespace ruk::store::sqlite
