// Reading a file's content: the version served (the newest clean one unless another is asked
// for), refusals of versions not judged clean, byte ranges, and the MIME predicates that tell text
// from documents. The content is never held in memory: the answer carries the blob's stream.
// Reads only; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"

namespace ruk::files {

struct FileContent {
  store::FileVersionRecord version;
  blob::BlobRead read;
  std::uint64_t size_bytes = 0;
  std::string content_type;
  std::string file_name;
};

// The version (by number; default: the served one) of a live file, optionally a range (both
// offsets inclusive). 409 for a version not judged clean, 416 for a range outside it.
[[nodiscard]] FileResult<FileContent> read_file_content(const FileService& service, const store::FileRecord& file,
                                                        std::optional<std::int32_t> version,
                                                        std::optional<blob::ByteRange> range);

// 409 "file_scanning", "file_quarantined" or "file_scan_failed".
[[nodiscard]] FileError scan_state_error(store::ScanStatus status);

// The 29 text extensions and their MIME types, in order.
[[nodiscard]] std::span<const std::pair<std::string_view, std::string_view>> text_extension_types();
// The MIME type of a text extension (lower case), or none.
[[nodiscard]] std::optional<std::string_view> text_type_of_extension(std::string_view extension);
[[nodiscard]] bool is_text_mime_type(std::string_view mime_type);
[[nodiscard]] bool is_document_mime_type(std::string_view mime_type);

}  // namespace ruk::files
