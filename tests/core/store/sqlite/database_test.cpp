// Opening and migrating ruk.sqlite3: the schema, version checks and script transactions.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/migrations.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "temp_dir.hpp"

namespace ruk::store::sqlite {
namespace {

using testing::TempDir;

std::int64_t count(Connection& conn, const std::string& sql) {
  std::int64_t n = -1;
  auto r = conn.query(sql, {}, [&](const Row& row) -> StoreResult<bool> {
    n = RUK_TRY(row.i64(0));
    return false;
  });
  EXPECT_TRUE(r.has_value());
  return n;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Database, FreshFileGetsTheWholeSchema) {
  TempDir dir;
  const auto path = dir.path() / kDatabaseFileName;
  auto conn = open_local_database(path);
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  EXPECT_EQ(schema_version(**conn).value(), 9);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 66);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"), 37);
  std::string mode;
  ASSERT_TRUE((*conn)->query("PRAGMA journal_mode", {}, [&](const Row& r) -> StoreResult<bool> {
    mode = RUK_TRY(r.text(0));
    return false;
  }).has_value());
  EXPECT_EQ(mode, "wal");
  EXPECT_EQ(count(**conn, "PRAGMA synchronous"), 2);  // FULL

  // Opening again runs no script and keeps the data.
  ASSERT_TRUE((*conn)->execute("INSERT INTO cursors (name, cursor) VALUES ('a', 'b')", {}).has_value());
  conn->reset();
  auto again = open_local_database(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(count(**again, "SELECT count(*) FROM cursors"), 1);
}

std::uint32_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The data directory is created private, and it and the database files are made private again on
// every open, also when something left them readable by others.
TEST(Database, DataDirectoryAndFilesArePrivateOnEveryOpen) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto path = data / kDatabaseFileName;
  const std::filesystem::path files[] = {path, path.string() + "-wal", path.string() + "-shm"};
  auto conn = open_local_database(path);
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  EXPECT_EQ(mode_of(data), 0700u);
  for (const auto& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
  conn->reset();

  // An earlier run left the directory and all three files open to others (the log and the shared
  // memory stay while a connection holds the database).
  auto other = Connection::open(path.string());
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(count(**other, "SELECT count(*) FROM cursors"), 0);
  ::chmod(data.c_str(), 0755);
  for (const auto& file : files) ASSERT_EQ(::chmod(file.c_str(), 0644), 0) << file;
  auto again = open_local_database(path);
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(mode_of(data), 0700u);
  for (const auto& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
}

// A database written by a newer build is refused with its version and left byte for byte as it was.
TEST(Database, RefusesNewerSchemaWithoutTouchingTheFile) {
  TempDir dir;
  const auto path = dir.path() / kDatabaseFileName;
  {
    auto raw = Connection::open(path.string());
    ASSERT_TRUE(raw.has_value());
    ASSERT_TRUE((*raw)->exec_script("CREATE TABLE t (x); PRAGMA user_version = 10;").has_value());
  }
  const std::string before = file_bytes(path);
  auto conn = open_local_database(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().text(),
            "the database is at schema version 10, newer than this build knows (9); update Ruk to open it");
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
}

// Each script is its own transaction: a failing script leaves the database at the version before it.
TEST(Database, FailingScriptStopsAtThePreviousVersion) {
  TempDir dir;
  auto conn = Connection::open((dir.path() / kDatabaseFileName).string());
  ASSERT_TRUE(conn.has_value());
  const auto real = migration_scripts();
  std::vector<Migration> first_three(real.begin(), real.begin() + 3);
  ASSERT_TRUE(migrate(**conn, first_three).has_value());
  EXPECT_EQ(schema_version(**conn).value(), 3);

  std::vector<Migration> broken(real.begin(), real.end());
  broken[5].sql = "CREATE TABLE chat_mirror_threads (x TEXT); CREATE TABLE oops (;";
  auto r = migrate(**conn, broken);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(schema_version(**conn).value(), 5);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE name = 'chat_mirror_threads'"), 0);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE name = 'agent_asks'"), 1);

  ASSERT_TRUE(migrate(**conn).has_value());  // the next opening resumes after script 5
  EXPECT_EQ(schema_version(**conn).value(), 9);
}

// Openers racing on a fresh file each read the schema version inside their own exclusive
// transaction, so none runs a script another has already applied.
TEST(Database, ConcurrentOpenersOfAFreshFileAllSucceed) {
  TempDir dir;
  const auto path = dir.path() / kDatabaseFileName;
  constexpr int kOpeners = 8;
  std::latch start(kOpeners);
  std::vector<std::string> failures(kOpeners);
  std::vector<std::jthread> openers;
  for (int i = 0; i < kOpeners; ++i)
    openers.emplace_back([&, i] {
      start.arrive_and_wait();
      auto conn = open_local_database(path);
      if (!conn) failures[i] = conn.error().text();
    });
  openers.clear();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  auto conn = open_local_database(path);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(schema_version(**conn).value(), kSchemaVersion);
}

// A file another connection keeps locked past the busy time-out is a failure worth retrying.
TEST(Database, MigrationOfABusyFileIsTransient) {
  TempDir dir;
  const auto path = (dir.path() / kDatabaseFileName).string();
  auto holder = Connection::open(path);
  ASSERT_TRUE(holder.has_value());
  ASSERT_TRUE((*holder)->exec_script("BEGIN IMMEDIATE; CREATE TABLE held (x);").has_value());
  auto conn = Connection::open(path, 20);
  ASSERT_TRUE(conn.has_value());
  auto r = migrate(**conn);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_transient()) << r.error().text();
}

TEST(Database, SchemaConstraints) {
  TempDir dir;
  auto conn = open_local_database(dir.path() / kDatabaseFileName);
  ASSERT_TRUE(conn.has_value());
  Connection& c = **conn;
  ASSERT_TRUE(c.execute("INSERT INTO channels VALUES ('o', 'w', 'c1', 'general', '{}')", {}).has_value());
  EXPECT_FALSE(c.execute("INSERT INTO channels VALUES ('o', 'w', 'c2', 'general', '{}')", {}).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO chat_mirror_messages (platform_message_key, organisation_id, conversation_id, "
                        "message_id, platform_at_ns, body) VALUES ('k', 'o', 'c', 'm', 0, '{}')",
                        {})
                  .has_value());
  EXPECT_EQ(count(c, "SELECT deleted FROM chat_mirror_messages"), 0);
}

TEST(Connection, ParameterCountMismatchFailsBeforeRunning) {
  TempDir dir;
  auto conn = open_local_database(dir.path() / kDatabaseFileName);
  ASSERT_TRUE(conn.has_value());
  auto r = (*conn)->execute("INSERT INTO cursors (name, cursor) VALUES (?1, ?2)", {std::string_view("a")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), StoreErrorKind::kBackend);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM cursors"), 0);
}

// The cache keeps every statement text prepared (a small cache in front of hundreds of texts would
// prepare most of them again on every call), and a text used again while its statement is still
// stepping gets a statement of its own.
TEST(Connection, CacheKeepsEveryTextAndLendsEachStatementOnce) {
  TempDir dir;
  auto conn = open_local_database(dir.path() / kDatabaseFileName);
  ASSERT_TRUE(conn.has_value());
  Connection& c = **conn;
  auto live_statements = [&] {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s)) ++n;
    return n;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("SELECT " + std::to_string(i));
  for (int round = 0; round < 2; ++round)
    for (const auto& sql : texts) EXPECT_EQ(count(c, sql), std::stoi(sql.substr(7)));
  EXPECT_EQ(live_statements(), 40);

  ASSERT_TRUE(c.execute("INSERT INTO cursors (name, cursor) VALUES ('a', '1'), ('b', '2')", {}).has_value());
  const std::string sql = "SELECT name FROM cursors WHERE name >= ?1 ORDER BY name";
  std::vector<std::string> seen;
  auto outer = c.query(sql, {std::string_view("a")}, [&](const Row& row) -> StoreResult<bool> {
    const std::string name = RUK_TRY(row.text(0));
    RUK_CHECK(c.query(sql, {std::string_view(name)}, [&](const Row& inner) -> StoreResult<bool> {
      seen.push_back(name + ">" + RUK_TRY(inner.text(0)));
      return true;
    }));
    return true;
  });
  ASSERT_TRUE(outer.has_value()) << outer.error().text();
  EXPECT_EQ(seen, (std::vector<std::string>{"a>a", "a>b", "b>b"}));
  EXPECT_EQ(live_statements(), 42);  // one of the two copies was given up
}

}  // namespace
}  // namespace ruk::store::sqlite
