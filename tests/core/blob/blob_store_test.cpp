// The blob stores: one table of behaviours run against the file-system and the memory store, and
// the file-system store's own rules (keys, staging, listing).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/store/temp_dir.hpp"
#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"

namespace ruk::blob {
namespace {

using store::testing::TempDir;

std::string read_all(BlobRead& read) {
  std::string out;
  for (;;) {
    auto chunk = read.body->next();
    EXPECT_TRUE(chunk.has_value());
    if (!chunk || !*chunk) return out;
    out += **chunk;
  }
}

// A body that yields its chunks, then fails.
class FailingStream final : public ByteStream {
 public:
  explicit FailingStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  Result<std::optional<std::string>, std::string> next() override {
    if (next_ < chunks_.size()) return std::optional<std::string>(chunks_[next_++]);
    return fail(std::string("connection reset"));
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

struct StoreKind {
  std::string name;
  bool on_disk;
};

class BlobStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam().on_disk)
      store_ = *open_fs_blob_store(dir_.path());
    else
      store_ = std::make_shared<MemoryBlobStore>();
  }
  Result<std::uint64_t, BlobError> put(std::string_view key, std::vector<std::string> chunks,
                                       std::optional<std::uint64_t> expected = std::nullopt) {
    auto body = stream_of_chunks(std::move(chunks));
    return store_->put_blob(key, *body, expected);
  }
  std::optional<std::string> content(std::string_view key) {
    auto read = store_->get_blob_range(key, std::nullopt);
    if (!read) return std::nullopt;
    return read_all(*read);
  }

  TempDir dir_;
  std::shared_ptr<BlobStore> store_;
};

TEST_P(BlobStoreContract, RangesFollowTheRule) {
  ASSERT_EQ(put("orgs/o1/files/f1/v1", {"01234", "56789"}).value(), 10u);
  struct Case {
    std::optional<ByteRange> asked;
    std::optional<ByteRange> given;
    std::string bytes;
  };
  const Case cases[] = {
      {ByteRange{0, 0}, ByteRange{0, 0}, "0"},
      {ByteRange{5, 100}, ByteRange{5, 9}, "56789"},
      {ByteRange{10, 12}, std::nullopt, "0123456789"},  // starts past the end
      {ByteRange{7, 3}, std::nullopt, "0123456789"},    // ends before it starts
      {std::nullopt, std::nullopt, "0123456789"},
  };
  for (const auto& c : cases) {
    auto read = store_->get_blob_range("orgs/o1/files/f1/v1", c.asked);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->range, c.given);
    EXPECT_EQ(read->size, 10u);
    EXPECT_EQ(read_all(*read), c.bytes);
  }
}

TEST_P(BlobStoreContract, LengthChecksAndFailedBodiesLeaveTheOldObject) {
  ASSERT_TRUE(put("k/a", {"old"}));
  EXPECT_EQ(put("k/a", {"ab", "cd"}, 3).error(), BlobError::length_mismatch(3, 4));
  EXPECT_EQ(put("k/a", {"ab", "cd"}, 5).error(), BlobError::length_mismatch(5, 4));
  EXPECT_EQ(put("k/a", {"ab", "cd"}, 5).error().text(), "the body had 4 bytes, not the 5 announced");
  FailingStream failing({"new"});
  auto failed = store_->put_blob("k/a", failing, std::nullopt);
  EXPECT_EQ(failed.error().text(), "reading the body failed: connection reset");
  EXPECT_EQ(content("k/a"), "old");
  EXPECT_EQ(put("k/empty", {}).value(), 0u);
  EXPECT_EQ(content("k/empty"), "");
  if (GetParam().on_disk) {
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "blobs" / ".staging")) << "failed writes clean up";
  }
}

TEST_P(BlobStoreContract, CopyDeleteAndPrefixes) {
  EXPECT_EQ(store_->copy_blob("k/missing", "k/b").error(), BlobError::not_found());
  EXPECT_EQ(store_->get_blob_range("k/missing", std::nullopt).error().text(), "object not found");
  EXPECT_TRUE(store_->delete_blob("k/missing")) << "deleting nothing succeeds";
  for (auto key : {"orgs/o1/files/f1/v1", "orgs/o1/files/f1/v2", "orgs/o1/files/f10/v1", "exports/x"})
    ASSERT_TRUE(put(key, {key}));
  ASSERT_TRUE(store_->copy_blob("exports/x", "copies/x"));
  EXPECT_EQ(content("copies/x"), "exports/x");
  EXPECT_EQ(store_->delete_blob_prefix("orgs/o1/files/f1/").value(), 2u);
  EXPECT_TRUE(content("orgs/o1/files/f10/v1"));
  EXPECT_EQ(store_->purge_blob_prefix("orgs/o1/files/f1").value(), 1u) << "without the slash f10 matches too";
  EXPECT_EQ(store_->delete_blob_prefix("").value(), 2u) << "the empty prefix removes everything";
  EXPECT_FALSE(content("exports/x"));
}

TEST_P(BlobStoreContract, AReadKeepsTheBytesItOpened) {
  ASSERT_TRUE(put("k/a", {"first"}));
  auto read = store_->get_blob_range("k/a", std::nullopt);
  ASSERT_TRUE(read);
  ASSERT_TRUE(put("k/a", {"second!"}));
  ASSERT_TRUE(store_->delete_blob("k/a"));
  EXPECT_EQ(read_all(*read), "first");
}

INSTANTIATE_TEST_SUITE_P(Stores, BlobStoreContract,
                         ::testing::Values(StoreKind{"files", true}, StoreKind{"memory", false}),
                         [](const auto& info) { return info.param.name; });

TEST(FsBlobStore, RefusesKeysOutsideTheRules) {
  TempDir dir;
  auto store = *open_fs_blob_store(dir.path());
  const std::string refused[] = {"", "/a", "a/", "a//b", ".staging/x", "a/.hidden", "a/../b", "a\\b", "a:b",
                                 std::string("a\0b", 3)};
  for (const auto& key : refused) {
    auto body = stream_of_chunks({"x"});
    auto put = store->put_blob(key, *body, std::nullopt);
    ASSERT_FALSE(put.has_value()) << key;
    EXPECT_EQ(put.error().kind, BlobError::Kind::kUnavailable);
    EXPECT_TRUE(put.error().text().ends_with(" is not a valid object key")) << put.error().text();
  }
  EXPECT_EQ(store->blob_path("a/.\"b").error().text(),
            R"(object storage is unavailable: "a/.\"b" is not a valid object key)");
  EXPECT_TRUE(store->blob_path("orgs/o1/report.v2")) << "a dot inside a segment is fine";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "blobs"), {}), 1) << "only .staging";
}

TEST(FsBlobStore, KeysThatCollideWithDirectoriesFailAndChangeNothing) {
  TempDir dir;
  auto store = *open_fs_blob_store(dir.path());
  auto put = [&](std::string_view key, std::string text) {
    auto body = stream_of_chunks({std::move(text)});
    return store->put_blob(key, *body, std::nullopt);
  };
  ASSERT_TRUE(put("orgs/o1/files/f1/v1", "a"));
  ASSERT_TRUE(put("a/b", "b"));
  EXPECT_EQ(put("orgs/o1", "x").error().kind, BlobError::Kind::kUnavailable);
  EXPECT_EQ(put("a/b/c", "x").error().kind, BlobError::Kind::kUnavailable);
  EXPECT_EQ(store->list_blob_keys("").value(), (std::vector<std::string>{"a/b", "orgs/o1/files/f1/v1"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "blobs" / ".staging"));
}

TEST(FsBlobStore, OpeningClearsStagingAndKeepsObjectsPrivate) {
  TempDir dir;
  {
    auto store = *open_fs_blob_store(dir.path());
    auto body = stream_of_chunks({"secret"});
    ASSERT_TRUE(store->put_blob("orgs/o1/files/f1/v1", *body, std::nullopt));
  }
  std::ofstream(dir.path() / "blobs" / ".staging" / "half-written") << "partial";
  auto store = *open_fs_blob_store(dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "blobs" / ".staging"));
  EXPECT_EQ(store->list_blob_keys("orgs/").value(), std::vector<std::string>{"orgs/o1/files/f1/v1"});
  struct stat file {}, folder {};
  ASSERT_EQ(::stat((dir.path() / "blobs/orgs/o1/files/f1/v1").c_str(), &file), 0);
  ASSERT_EQ(::stat((dir.path() / "blobs/orgs/o1").c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(FsBlobStore, ListingWalksOnlyThePrefix) {
  TempDir dir;
  auto store = *open_fs_blob_store(dir.path());
  for (auto key : {"orgs/o1/files/f/v", "orgs/o2/files/f/v", "orgs/o10/x", "exports/orgs/o1/e.zip"}) {
    auto body = stream_of_chunks({"x"});
    ASSERT_TRUE(store->put_blob(key, *body, std::nullopt));
  }
  std::ofstream(dir.path() / "blobs/orgs/o1/.hidden") << "x";
  EXPECT_EQ(store->list_blob_keys("orgs/o1/").value(), std::vector<std::string>{"orgs/o1/files/f/v"});
  EXPECT_EQ(store->list_blob_keys("orgs/o1").value(), (std::vector<std::string>{"orgs/o1/files/f/v", "orgs/o10/x"}));
}

TEST(MemoryBlobStore, TakesAnyKey) {
  MemoryBlobStore store;
  for (std::string key : {"", "a/../b", "a:b"}) {
    auto body = stream_of_chunks({"v" + key});
    ASSERT_TRUE(store.put_blob(key, *body, std::nullopt));
    auto read = store.get_blob_range(key, std::nullopt);
    EXPECT_EQ(read_all(*read), "v" + key);
  }
}

TEST(ReadBlobPrefix, StopsAtTheLimit) {
  // A stream that records how far it was read.
  struct Counting final : ByteStream {
    std::vector<std::string> chunks{"ab", "cdef", "gh"};
    std::size_t taken = 0;
    Result<std::optional<std::string>, std::string> next() override {
      if (taken == chunks.size()) return std::optional<std::string>();
      return std::optional<std::string>(chunks[taken++]);
    }
  } stream;
  EXPECT_EQ(read_blob_prefix(stream, 4).value(), "abcd");
  EXPECT_EQ(stream.taken, 2u) << "gh is never read";
  FailingStream failing({"ab"});
  EXPECT_EQ(read_blob_prefix(failing, 10).error(), "connection reset");
}

}  // namespace
}  // namespace ruk::blob
