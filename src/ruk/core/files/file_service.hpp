// FileService: what every file operation works with, built once when the organisation opens:
// the stores, the blob store, the limits of writing, the uploads running per caller, the
// services of the neighbouring areas (space access, drives, flows) and the job queue.
// Shared by every request and background task; its parts guard themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/files/content_type.hpp"
#include "ruk/core/files/drives.hpp"
#include "ruk/core/files/email_requests.hpp"
#include "ruk/core/files/flow_hooks.hpp"
#include "ruk/core/files/space_access.hpp"
#include "ruk/core/files/upload_slots.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::blob {
class BlobStore;
}
namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::store {
class FileStore;
}

namespace ruk::files {

struct FileLimits {
  std::uint64_t max_file_bytes = 104'857'600;
  std::uint32_t uploads_per_caller = 4;
  std::chrono::days trash_retention{30};
  // The longest pause an upload body may make between two chunks.
  std::chrono::milliseconds upload_stall{30'000};
};

struct FileSettings {
  bool flows_enabled = false;
  bool collections_enabled = false;
  // The installation's public origin, used in links of e-mails.
  std::string public_origin;
};

struct FileService {
  store::Stores stores;
  std::shared_ptr<blob::BlobStore> blobs;
  FileLimits limits;
  std::shared_ptr<UploadTable> uploads = std::make_shared<UploadTable>();
  std::shared_ptr<const ContentSniffer> sniffer = std::make_shared<const ContentSniffer>();
  std::shared_ptr<SpaceGuard> spaces;
  std::shared_ptr<DriveConnectors> drives = no_drives();
  std::shared_ptr<FlowHooks> flows = no_flows();
  // None: no e-mail is requested.
  std::shared_ptr<EmailRequests> email;
  // Absent when the installation has no job queue: operations that queue work then refuse.
  std::shared_ptr<jobs::JobQueue> jobs;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  FileSettings settings;

  [[nodiscard]] store::FileStore& files() const { return *stores.file_store; }
  [[nodiscard]] Instant now() const { return clock->now(); }
};

}  // namespace ruk::files
