#include "ruk/core/files/content.hpp"

#include <array>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

using TypeRow = std::pair<std::string_view, std::string_view>;
constexpr std::array<TypeRow, 29> kTextExtensions = {{
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"md", "text/markdown"},
    {"markdown", "text/markdown"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"json", "application/json"},
    {"ipynb", "application/x-ipynb+json"},
    {"xml", "application/xml"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"svg", "image/svg+xml"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"ts", "text/plain"},
    {"tsx", "text/plain"},
    {"jsx", "text/plain"},
    {"py", "text/x-python"},
    {"sql", "application/sql"},
    {"r", "text/plain"},
    {"go", "text/plain"},
    {"rs", "text/plain"},
    {"java", "text/plain"},
    {"sh", "text/plain"},
    {"yaml", "application/yaml"},
    {"yml", "application/yaml"},
    {"toml", "text/plain"},
    {"ini", "text/plain"},
}};

constexpr std::array<std::string_view, 4> kDocumentTypes = {
    "application/pdf",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> text_extension_types() { return kTextExtensions; }

std::optional<std::string_view> text_type_of_extension(std::string_view extension) {
  for (const auto& [ext, type] : kTextExtensions)
    if (ext == extension) return type;
  return std::nullopt;
}

bool is_text_mime_type(std::string_view mime_type) {
  if (mime_type.starts_with("text/")) return true;
  for (const auto& [ext, type] : kTextExtensions)
    if (type == mime_type) return true;
  return false;
}

bool is_document_mime_type(std::string_view mime_type) {
  for (auto type : kDocumentTypes)
    if (type == mime_type) return true;
  return false;
}

FileError scan_state_error(store::ScanStatus status) {
  switch (status) {
    case store::ScanStatus::kInfected:
      return FileError::refusal(409, "file_quarantined", "this file contains malware and is quarantined");
    case store::ScanStatus::kFailed:
      return FileError::refusal(409, "file_scan_failed", "this file couldn't be scanned for malware");
    case store::ScanStatus::kScanning:
    case store::ScanStatus::kClean:
      break;
  }
  return FileError::refusal(409, "file_scanning", "this file is being scanned for malware; try again in a few seconds");
}

FileResult<FileContent> read_file_content(const FileService& service, const store::FileRecord& file,
                                          std::optional<std::int32_t> version, std::optional<blob::ByteRange> range) {
  if (!version) {
    if (!file.served_version) return fail(scan_state_error(file.scan_status));
    version = *file.served_version;
  }
  auto record = RUK_TRY(from_store(service.files().get_file_version(file.organisation_id, file.id, *version)));
  if (!record) return fail(FileError::not_found("version"));
  if (record->scan_status != store::ScanStatus::kClean) return fail(scan_state_error(record->scan_status));
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, record->size_bytes));
  std::optional<blob::ByteRange> served;
  if (range) {
    if (range->first >= size || range->last < range->first) {
      return fail(FileError::refusal(416, "range_not_satisfiable", fmt::format("the version has {} bytes", size))
                      .with_details(boost::json::object{{"size_bytes", size}}));
    }
    served = blob::ByteRange{range->first, std::min(range->last, size - 1)};
  }
  auto read = blob::open_version_blob(*service.blobs, *record, served);
  if (!read) {
    if (read.error().kind == blob::BlobError::Kind::kNotFound) return fail(FileError::not_found("version"));
    return fail(FileError::storage_unavailable(read.error().text()));
  }
  FileContent content{std::move(*record), std::move(*read), size, {}, file.name};
  content.content_type = content.version.content_type;
  return content;
}

}  // namespace ruk::files
