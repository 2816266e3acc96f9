// The building blocks of every write of new content: admitting the upload, streaming its body
// into the blob store while counting, hashing and keeping its first bytes (and refusing a client
// that pauses too long), the blob key and the version record of new content, the pending scan
// that hands it to the scanner, and the clean-up of blobs no record came to reference.
// Safe from any thread; a body is read by one caller, on its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/upload_slots.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"

namespace ruk::files {

// The first bytes of a body kept for sniffing.
inline constexpr std::size_t kSniffPrefixBytes = 8'192;

// What the inspecting stream saw of the body so far.
struct BodyInspection {
  std::uint64_t bytes = 0;
  std::string prefix;  // at most kSniffPrefixBytes
  [[nodiscard]] std::string sha256_hex() const;

  struct Digest;
  std::shared_ptr<Digest> digest;  // the running SHA-256
};

// A stream that yields the body's chunks unchanged while noting them in `inspection`, and that
// fails with "the client stopped sending" when a chunk does not come within `stall`. The
// inspection is read once the stream has been consumed, on the same thread.
[[nodiscard]] std::unique_ptr<blob::ByteStream> inspect_body(blob::ByteStream& body, std::chrono::nanoseconds stall,
                                                             BodyInspection& inspection);

// The size check, then a slot of the caller's running uploads.
[[nodiscard]] FileResult<UploadSlot> admit_upload_checks(const FileService& service, const std::string& caller_id,
                                                         std::optional<std::uint64_t> declared_length);

// "orgs/", organisation id, "/files/", file id, "/", version id.
[[nodiscard]] std::string version_blob_key(std::string_view organisation_id, std::string_view file_id,
                                           std::string_view version_id);

struct UploadedBlob {
  std::uint64_t size_bytes = 0;
  std::string sha256;  // lower-case hexadecimal
  std::string content_type;
};

// Marks the blob pending, streams the body into it and decides its content type. A body that
// ended short, ran long or stalled is 400 "upload_incomplete" (the pending mark removed); a
// failing blob store is 503 "storage_unavailable" (the mark stays for the sweep).
[[nodiscard]] FileResult<UploadedBlob> stream_upload_to_blob(const FileService& service,
                                                             const std::string& organisation_id,
                                                             const std::string& key, std::string_view file_name,
                                                             std::optional<std::uint64_t> content_length,
                                                             blob::ByteStream& body);

// The version record of new content: the file record already names the new version. An upload
// or save made for an app is recorded with the source "app" and the app.
[[nodiscard]] store::FileVersionRecord new_file_version_record(const store::FileRecord& file,
                                                               const UploadedBlob& stored, const std::string& object_key,
                                                               const std::optional<std::string>& declared_type,
                                                               store::FileVersionSource source,
                                                               const std::string& author_id, Instant at);
// The text the "file.version_created" event carries: the source word, or "app:" and the app.
[[nodiscard]] std::string version_source_text(const store::FileVersionRecord& version);

[[nodiscard]] store::PendingScan pending_scan_for(const store::FileRecord& file,
                                                  const store::FileVersionRecord& version);

// Deletes the key's pending mark; failures are ignored.
void forget_pending_object(const FileService& service, const std::string& key);
// Deletes the blob and then its pending mark; failures are ignored (the sweep finds what stays).
void discard_uploaded_blob(const FileService& service, const std::string& key);

}  // namespace ruk::files
