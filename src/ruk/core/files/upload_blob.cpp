#include "ruk/core/files/upload_blob.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

struct BodyInspection::Digest {
  Digest() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~Digest() { EVP_MD_CTX_free(ctx); }
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  EVP_MD_CTX* ctx;
};

std::string BodyInspection::sha256_hex() const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (digest) EVP_MD_CTX_copy_ex(copy, digest->ctx);
  else EVP_DigestInit_ex(copy, EVP_sha256(), nullptr);
  EVP_DigestFinal_ex(copy, out, &len);
  EVP_MD_CTX_free(copy);
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", out[i]);
  return hex;
}

namespace {

class InspectingStream final : public blob::ByteStream {
 public:
  InspectingStream(blob::ByteStream& inner, std::chrono::nanoseconds stall, BodyInspection& inspection)
      : inner_(inner), stall_(stall), inspection_(inspection) {
    if (!inspection_.digest) inspection_.digest = std::make_shared<BodyInspection::Digest>();
  }

  Result<std::optional<std::string>, std::string> next() override {
    if (ended_) return std::optional<std::string>();
    auto item = inner_.next_for(stall_);
    if (!item) {
      ended_ = true;
      return fail(std::string("the client stopped sending"));
    }
    if (!*item) {
      ended_ = true;
      return fail(std::move(item->error()));
    }
    if (!**item) {
      ended_ = true;
      return std::optional<std::string>();
    }
    const std::string& chunk = ***item;
    inspection_.bytes += chunk.size();
    EVP_DigestUpdate(inspection_.digest->ctx, chunk.data(), chunk.size());
    if (inspection_.prefix.size() < kSniffPrefixBytes)
      inspection_.prefix.append(chunk, 0, kSniffPrefixBytes - inspection_.prefix.size());
    return std::move(*item);
  }

 private:
  blob::ByteStream& inner_;
  std::chrono::nanoseconds stall_;
  BodyInspection& inspection_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<blob::ByteStream> inspect_body(blob::ByteStream& body, std::chrono::nanoseconds stall,
                                               BodyInspection& inspection) {
  return std::make_unique<InspectingStream>(body, stall, inspection);
}

FileResult<UploadSlot> admit_upload_checks(const FileService& service, const std::string& caller_id,
                                           std::optional<std::uint64_t> declared_length) {
  RUK_CHECK(check_upload_size(declared_length, service.limits.max_file_bytes));
  return take_upload_slot(service.uploads, caller_id, service.limits.uploads_per_caller);
}

std::string version_blob_key(std::string_view organisation_id, std::string_view file_id,
                             std::string_view version_id) {
  return fmt::format("orgs/{}/files/{}/{}", organisation_id, file_id, version_id);
}

FileResult<UploadedBlob> stream_upload_to_blob(const FileService& service, const std::string& organisation_id,
                                               const std::string& key, std::string_view file_name,
                                               std::optional<std::uint64_t> content_length, blob::ByteStream& body) {
  RUK_CHECK(from_store(service.files().put_pending_object(store::PendingObject{key, organisation_id, service.now()})));
  BodyInspection inspection;
  auto inspected = inspect_body(body, service.limits.upload_stall, inspection);
  auto stored = service.blobs->put_blob(key, *inspected, content_length);
  if (!stored) {
    const auto kind = stored.error().kind;
    if (kind == blob::BlobError::Kind::kLengthMismatch || kind == blob::BlobError::Kind::kBodyFailed) {
      forget_pending_object(service, key);
      return fail(FileError::refusal(400, "upload_incomplete",
                                     "the upload ended before Content-Length bytes arrived, or sent more"));
    }
    return fail(FileError::storage_unavailable(stored.error().text()));
  }
  UploadedBlob uploaded;
  uploaded.size_bytes = inspection.bytes;
  uploaded.sha256 = inspection.sha256_hex();
  uploaded.content_type = service.sniffer->content_type(inspection.prefix, file_name, inspection.bytes);
  return uploaded;
}

store::FileVersionRecord new_file_version_record(const store::FileRecord& file, const UploadedBlob& stored,
                                                 const std::string& object_key,
                                                 const std::optional<std::string>& declared_type,
                                                 store::FileVersionSource source, const std::string& author_id,
                                                 Instant at) {
  store::FileVersionRecord v;
  v.organisation_id = file.organisation_id;
  v.file_id = file.id;
  v.version = file.current_version;
  v.id = file.current_version_id;
  v.object_key = object_key;
  v.size_bytes = static_cast<std::int64_t>(stored.size_bytes);
  v.sha256 = stored.sha256;
  v.content_type = stored.content_type;
  if (declared_type && !trim_unicode_whitespace(*declared_type).empty()) v.declared_type = declared_type;
  v.source = source;
  if (source == store::FileVersionSource::kUpload || source == store::FileVersionSource::kSave) {
    if (auto app = events::current_acting_app()) {
      v.source = store::FileVersionSource::kApp;
      v.source_app = std::move(app);
    }
  }
  v.author_id = author_id;
  v.author_kind = store::AuthorKind::kUser;
  v.scan_status = store::ScanStatus::kScanning;
  v.created_at = at;
  return v;
}

std::string version_source_text(const store::FileVersionRecord& version) {
  if (version.source == store::FileVersionSource::kApp && version.source_app) return "app:" + *version.source_app;
  return std::string(store::to_text(version.source));
}

store::PendingScan pending_scan_for(const store::FileRecord& file, const store::FileVersionRecord& version) {
  return store::PendingScan{file.organisation_id, file.workspace_id, file.id, version.version, version.id,
                            version.created_at};
}

void forget_pending_object(const FileService& service, const std::string& key) {
  (void)service.files().delete_pending_object(key);
}

void discard_uploaded_blob(const FileService& service, const std::string& key) {
  if (service.blobs->delete_blob(key)) forget_pending_object(service, key);
}

}  // namespace ruk::files
