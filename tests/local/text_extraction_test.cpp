// The "search.extract" job body over the memory store and memory blobs, with an extractor that
// records what it was given.
#include <gtest/gtest.h>

#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/local/neighbours.hpp"
#include "ruk/local/text_extraction.hpp"

namespace ruk::local {
namespace {

class RecordingExtractor final : public TextExtractor {
 public:
  std::optional<std::string> answer = "text";
  std::size_t given_bytes = 0;
  int calls = 0;
  std::function<void()> during;  // runs while extracting
  std::optional<std::string> extract_text(const std::string&, const std::string& bytes) override {
    ++calls;
    given_bytes = bytes.size();
    if (during) during();
    return answer;
  }
};

constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

class TextExtractionTest : public ::testing::Test {
 protected:
  TextExtractionTest() : stores_(store::memory::memory_bundle(store::memory::MemoryStore::create())) {}

  void serve(const std::string& version_id, std::int32_t n, std::string content_type, std::size_t size) {
    store::FileRecord file;
    file.organisation_id = "o";
    file.workspace_id = "w";
    file.id = "f";
    file.parent_id = "root";
    file.name = "doc";
    store::FileVersionRecord version;
    version.organisation_id = "o";
    version.file_id = "f";
    version.version = n;
    version.id = version_id;
    version.object_key = "orgs/o/files/f/" + version_id;
    version.content_type = std::move(content_type);
    auto body = blob::stream_of_chunks({std::string(size, 'a')});
    ASSERT_TRUE(blobs_->put_blob(version.object_key, *body, std::nullopt));
    ASSERT_TRUE(stores_.file_store->apply_file_change(
        std::vector<store::FileChange>{store::file_change::PutFile{file}, store::file_change::PutVersion{version},
                                       store::file_change::ServeVersion{"o", "w", "f", version_id, n}},
        {}));
  }
  Result<std::uint64_t, std::string> extract(const std::string& version_id) {
    jobs::JobContext context;
    return extraction_.extract_version_text(context, {"o", "w", "f", version_id});
  }
  std::optional<std::string> stored_text(const std::string& version_id) {
    return stores_.file_store->get_search_text("o", "f", version_id).value();
  }

  store::Stores stores_;
  std::shared_ptr<blob::MemoryBlobStore> blobs_ = std::make_shared<blob::MemoryBlobStore>();
  std::shared_ptr<RecordingExtractor> extractor_ = std::make_shared<RecordingExtractor>();
  LocalTextExtraction extraction_{stores_, blobs_, extractor_};
};

TEST_F(TextExtractionTest, ReadLimitsByContentType) {
  EXPECT_EQ(extraction_read_limit(kWord), 33'554'432u);
  EXPECT_EQ(extraction_read_limit("text/plain"), 4'194'304u);
  EXPECT_EQ(extraction_read_limit(std::string(kWord) + "; charset=x"), 4'194'304u) << "exact types only";
}

TEST_F(TextExtractionTest, LargeContentIsCutAtItsLimit) {
  serve("v1", 1, "text/plain", 5'000'000);
  extractor_->answer = "h\xC3\xA9llo";
  EXPECT_EQ(extract("v1").value(), 5u) << "characters, not bytes";
  EXPECT_EQ(extractor_->given_bytes, 4'194'304u);
  EXPECT_EQ(stored_text("v1"), "h\xC3\xA9llo");
}

TEST_F(TextExtractionTest, StaleOrUnsupportedVersionsStoreNothing) {
  serve("v2", 2, "text/plain", 10);
  EXPECT_EQ(extract("v1").value(), 0u) << "v1 is no longer served";
  EXPECT_EQ(extractor_->calls, 0) << "no blob is read for a stale job";
  extractor_->answer = std::nullopt;
  EXPECT_EQ(extract("v2").value(), 0u);
  EXPECT_FALSE(stored_text("v2"));
}

TEST_F(TextExtractionTest, ANewerVersionServedMeanwhileLeavesNoText) {
  serve("v1", 1, "text/plain", 10);
  extractor_->during = [&] {
    ASSERT_TRUE(stores_.file_store->apply_file_change(
        std::vector<store::FileChange>{store::file_change::ServeVersion{"o", "w", "f", "v2", 2}}, {}));
  };
  EXPECT_EQ(extract("v1").value(), 0u);
  EXPECT_FALSE(stored_text("v1"));
}

TEST_F(TextExtractionTest, TheEventIsRecordedEvenForNothing) {
  ASSERT_TRUE(extraction_.record_text_extracted({"o", "w", "f", "v1"}, 0));
  std::size_t events = 0;
  for (std::int32_t shard = 0; shard < 16; ++shard) {
    auto page = stores_.outbox_store->list_unpublished_outbox(shard, {}, Instant::max(), 10);
    for (const auto& e : page->events) {
      EXPECT_EQ(e.subject, "ruk.events.v1.file.text_extracted");
      ++events;
    }
  }
  EXPECT_EQ(events, 1u);
}

}  // namespace
}  // namespace ruk::local
