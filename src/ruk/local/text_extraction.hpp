// The body of the "search.extract" job: the text of the file version still served, read from the
// blob store up to a size limit, extracted, stored for search and announced with a
// "file.text_extracted" event. A version that stopped being served meanwhile leaves no text
// behind. Shared by every running job of the kind; safe from any thread.
#pragma once

#include <memory>

#include "ruk/core/jobs/builtin_handlers.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::blob {
class BlobStore;
}

namespace ruk::local {

class TextExtractor;

// The most of a file's content that is read: Office Open XML documents, zipped, get more room.
[[nodiscard]] std::uint64_t extraction_read_limit(std::string_view content_type);

class LocalTextExtraction final : public jobs::TextExtraction {
 public:
  LocalTextExtraction(store::Stores stores, std::shared_ptr<blob::BlobStore> blobs,
                      std::shared_ptr<TextExtractor> extractor)
      : stores_(std::move(stores)), blobs_(std::move(blobs)), extractor_(std::move(extractor)) {}

  // Answers the number of characters stored (0 when nothing was).
  Result<std::uint64_t, std::string> extract_version_text(jobs::JobContext& context,
                                                          const jobs::SearchExtract& payload) override;
  Result<void, std::string> record_text_extracted(const jobs::SearchExtract& payload, std::uint64_t chars) override;

 private:
  // Whether the file still serves the version.
  [[nodiscard]] Result<std::optional<std::int32_t>, std::string> served_version(const jobs::SearchExtract& payload);

  store::Stores stores_;
  std::shared_ptr<blob::BlobStore> blobs_;
  std::shared_ptr<TextExtractor> extractor_;
};

}  // namespace ruk::local
