// A file uploaded through the file operations onto the data directory's blob store and the SQLite
// store reads back byte for byte, whole and by range, after both are opened again.
#include <gtest/gtest.h>

#include "../store/temp_dir.hpp"
#include "file_fixture.hpp"
#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::files::testing {
namespace {

struct OpenedData {
  std::shared_ptr<store::sqlite::SqliteStore> database;
  std::shared_ptr<FileService> service;
};

OpenedData open_data(const std::filesystem::path& dir, std::shared_ptr<SpaceGuard> guard,
                     std::shared_ptr<const Clock> clock) {
  auto conn = store::sqlite::open_local_database(dir / store::sqlite::kDatabaseFileName);
  EXPECT_TRUE(conn);
  OpenedData data;
  data.database = std::make_shared<store::sqlite::SqliteStore>(std::move(*conn), clock);
  data.service = std::make_shared<FileService>();
  store::sqlite::assign_sqlite_stores(data.service->stores, data.database);
  data.service->blobs = blob::open_fs_blob_store(dir).value();
  data.service->spaces = std::move(guard);
  data.service->clock = std::move(clock);
  return data;
}

TEST(Restart, AnUploadedFileReadsBackAfterReopening) {
  store::testing::TempDir dir;
  auto guard = std::make_shared<FakeSpaceGuard>();
  auto clock = std::make_shared<ManualClock>();
  Caller caller;
  caller.user.id = "u1";
  caller.organisation.id = std::string(kOrg);
  std::string content;
  for (int i = 0; i < 300'000; ++i) content += static_cast<char>('a' + i % 26);

  std::string file_id;
  {
    auto data = open_data(dir.path(), guard, clock);
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < content.size(); at += 65'536) chunks.push_back(content.substr(at, 65'536));
    auto body = blob::stream_of_chunks(std::move(chunks));
    auto file = write_space_file(*data.service, caller, std::string(kOrg), std::string(kSpace),
                                 NewFile{std::nullopt, "letters.txt", std::nullopt, std::nullopt, content.size()}, *body);
    ASSERT_TRUE(file) << file.error().code;
    file_id = file->id;
    ASSERT_TRUE(apply_scan_result(*data.service, std::string(kOrg), std::string(kSpace), file_id, 1,
                                  ScanOutcome{ScanClean{}, std::string(kLocalScanEngine)}));
  }

  auto data = open_data(dir.path(), guard, clock);
  auto stored = data.service->files().get_file(std::string(kOrg), std::string(kSpace), file_id).value().value();
  auto read = [&](std::optional<blob::ByteRange> range) {
    auto content_read = read_file_content(*data.service, stored, std::nullopt, range);
    EXPECT_TRUE(content_read);
    return blob::read_blob_prefix(*content_read->read.body, content.size() + 1).value();
  };
  EXPECT_EQ(read(std::nullopt), content);
  EXPECT_EQ(read(blob::ByteRange{262'140, 262'150}), content.substr(262'140, 11));
  EXPECT_EQ(read(blob::ByteRange{299'990, 400'000}), content.substr(299'990));
}

}  // namespace
}  // namespace ruk::files::testing
