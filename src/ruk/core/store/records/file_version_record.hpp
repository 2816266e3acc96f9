// One stored version of a file. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/scan_status.hpp"

namespace ruk::store {

enum class FileVersionSource { kUpload, kSave, kRestore, kAgent, kApp };
RUK_STORE_ENUM_WORDS(FileVersionSource, std::string_view("upload"), std::string_view("save"),
                     std::string_view("restore"), std::string_view("agent"), std::string_view("app"));

enum class AuthorKind { kUser, kAgent, kSystem };
RUK_STORE_ENUM_WORDS(AuthorKind, std::string_view("user"), std::string_view("agent"), std::string_view("system"));

struct ImageDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};
RUK_DESCRIBE_RECORD(ImageDimensions, width, height);

struct FileVersionRecord {
  std::string organisation_id;
  std::string file_id;
  std::int32_t version = 0;
  std::string id;
  std::string object_key;
  std::int64_t size_bytes = 0;
  std::string sha256;
  std::string content_type;
  std::optional<std::string> declared_type;
  FileVersionSource source = FileVersionSource::kUpload;
  std::optional<std::string> source_app;
  std::optional<std::int32_t> restored_from;
  std::string author_id;
  AuthorKind author_kind = AuthorKind::kUser;
  ScanStatus scan_status = ScanStatus::kScanning;
  std::optional<std::string> scan_detail;
  std::optional<Instant> scanned_at;
  std::optional<std::string> engine_version;
  std::optional<ImageDimensions> dimensions;
  Instant created_at;
  friend bool operator==(const FileVersionRecord&, const FileVersionRecord&) = default;
};
RUK_DESCRIBE_RECORD(FileVersionRecord, organisation_id, file_id, version, id, object_key, size_bytes, sha256,
                    content_type, declared_type, source, source_app, restored_from, author_id, author_kind,
                    scan_status, scan_detail, scanned_at, engine_version, dimensions, created_at);

}  // namespace ruk::store
