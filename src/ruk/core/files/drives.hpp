// What the file operations need of connected drives: finding the mount behind a folder id, the
// caller's access to it, the drive's items and the provider's writes. The connectors area
// implements it; an organisation without connectors has no mounts (see NoDrives).
// Implementations are shared: safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/drive_types.hpp"
#include "ruk/core/files/file_error.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

// A failure of a drive operation, before it is turned into an answer.
struct ConnectorError {
  enum class Kind : std::uint8_t { kNotFound, kNameTaken, kRefused, kUnsupported, kInvalidAddress, kStaleVersion, kProvider };
  Kind kind = Kind::kProvider;
  std::string provider;            // kUnsupported
  std::string operation;           // kUnsupported
  std::string current_version_id;  // kStaleVersion
  std::optional<FileError> answer;  // kProvider: how the connectors area answers it
};

// 422 "unsupported_by_source": the provider, " doesn't support ", the operation and " here".
[[nodiscard]] FileError unsupported_by_source_error(std::string_view provider, std::string_view operation);
// The answer of a connector error; a refusal by the provider is 403 "forbidden" when asked for,
// else 404 "not_found" for "file".
[[nodiscard]] FileError connector_error_answer(const ConnectorError& error, bool refusal_as_forbidden);

struct DrivePage {
  std::vector<DriveItem> items;
  std::optional<std::string> next_token;
};

template <class T>
using DriveResult = Result<T, ConnectorError>;

class DriveConnectors {
 public:
  virtual ~DriveConnectors() = default;

  // The mount behind a drive entry address ("ext." ...) or a mount folder of the space; none for
  // any other id. A malformed address and a mount folder whose mount is missing or in another
  // space are 404 "not_found" for "file".
  [[nodiscard]] virtual FileResult<std::optional<Mount>> drive_mount_of(const std::string& organisation_id,
                                                                        const std::string& space_id,
                                                                        const std::string& entry_id) = 0;
  // The caller's access to the mount's space for the kind, with the space folders down to the
  // mount folder and the mount's access state.
  [[nodiscard]] virtual FileResult<MountContext> check_mount_access(const Mount& mount, const Caller& caller,
                                                                    ContentAccess kind) = 0;
  // The item behind an entry id of the mount (the mount folder's id is the drive's root); 404
  // "not_found" for "file" when there is none.
  [[nodiscard]] virtual FileResult<DriveItem> lookup_drive_item(const MountContext& context,
                                                                const std::string& entry_id) = 0;
  [[nodiscard]] virtual bool is_mount_root(const MountContext& context, const DriveItem& item) = 0;
  [[nodiscard]] virtual DriveResult<DrivePage> list_drive_children(const MountContext& context, const DriveItem& folder,
                                                                   const std::optional<std::string>& page_token) = 0;
  [[nodiscard]] virtual DriveCapabilities drive_item_capabilities(const MountContext& context,
                                                                  const DriveItem& item) = 0;
  [[nodiscard]] virtual DriveResult<std::optional<DriveItem>> find_drive_entry(const MountContext& context,
                                                                               const DriveItem& folder,
                                                                               const std::string& name) = 0;
  [[nodiscard]] virtual DriveResult<DriveItem> create_drive_folder(const MountContext& context, const DriveItem& parent,
                                                                   const std::string& name) = 0;
  [[nodiscard]] virtual DriveResult<DriveItem> upload_drive_file(const MountContext& context, const DriveItem& folder,
                                                                 const std::string& name, blob::ByteStream& body,
                                                                 std::uint64_t length) = 0;
  [[nodiscard]] virtual DriveResult<DriveItem> upload_drive_content(const MountContext& context, const DriveItem& file,
                                                                    blob::ByteStream& body, std::uint64_t length) = 0;
  // The bookkeeping of writes made on behalf of an app, run before and after a file write.
  [[nodiscard]] virtual FileResult<void> record_drive_write(const MountContext& context, const DriveItem& item) = 0;
  [[nodiscard]] virtual File drive_file_view(const MountContext& context, const DriveItem& item) = 0;
  // The file of a drive as a reader sees it; `for_agent` reads through the space's connector cache.
  [[nodiscard]] virtual FileResult<File> resolve_drive_file(const Caller& caller, const std::string& organisation_id,
                                                            const std::string& space_id, const std::string& file_id,
                                                            bool for_agent) = 0;
  [[nodiscard]] virtual FileResult<std::vector<Mount>> list_mounts(const std::string& organisation_id) = 0;
  // The drive entries cached for one scope ("ws-" followed by a space id).
  [[nodiscard]] virtual FileResult<std::vector<CachedDriveEntry>> list_cached_entries(
      const std::string& organisation_id, const std::string& scope) = 0;
};

// No drive is connected: no id is a drive entry except that an "ext." address names nothing
// (404 "not_found" for "file"), and there are no mounts.
[[nodiscard]] std::shared_ptr<DriveConnectors> no_drives();

}  // namespace ruk::files
