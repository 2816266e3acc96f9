#include "ruk/core/files/drives.hpp"

#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace ruk::files {

FileError unsupported_by_source_error(std::string_view provider, std::string_view operation) {
  return FileError::refusal(422, "unsupported_by_source", fmt::format("{} doesn't support {} here", provider, operation))
      .with_details(boost::json::object{{"source", provider}, {"operation", operation}});
}

FileError connector_error_answer(const ConnectorError& error, bool refusal_as_forbidden) {
  using Kind = ConnectorError::Kind;
  switch (error.kind) {
    case Kind::kNotFound:
      return FileError::not_found("file");
    case Kind::kNameTaken:
      return FileError::refusal(409, "name_taken", "an entry with this name already exists here");
    case Kind::kRefused:
      if (refusal_as_forbidden) return FileError::refusal(403, "forbidden", "the drive refused this");
      return FileError::not_found("file");
    case Kind::kUnsupported:
      return unsupported_by_source_error(error.provider, error.operation);
    case Kind::kInvalidAddress:
      return FileError::validation("id", "invalid_drive_address", "this is not a valid drive address");
    case Kind::kStaleVersion:
      return version_conflict_error(error.current_version_id);
    case Kind::kProvider:
      break;
  }
  return error.answer ? *error.answer : FileError::internal("a drive operation failed");
}

namespace {

class NoDrives final : public DriveConnectors {
 public:
  FileResult<std::optional<Mount>> drive_mount_of(const std::string&, const std::string&,
                                                  const std::string& entry_id) override {
    if (entry_id.starts_with("ext.")) return fail(FileError::not_found("file"));
    return std::optional<Mount>();
  }
  FileResult<MountContext> check_mount_access(const Mount&, const Caller&, ContentAccess) override {
    return fail(FileError::not_found("file"));
  }
  FileResult<DriveItem> lookup_drive_item(const MountContext&, const std::string&) override {
    return fail(FileError::not_found("file"));
  }
  bool is_mount_root(const MountContext&, const DriveItem&) override { return false; }
  DriveResult<DrivePage> list_drive_children(const MountContext&, const DriveItem&,
                                             const std::optional<std::string>&) override {
    return fail(ConnectorError{ConnectorError::Kind::kNotFound, {}, {}, {}, std::nullopt});
  }
  DriveCapabilities drive_item_capabilities(const MountContext&, const DriveItem&) override { return {}; }
  DriveResult<std::optional<DriveItem>> find_drive_entry(const MountContext&, const DriveItem&,
                                                         const std::string&) override {
    return fail(ConnectorError{ConnectorError::Kind::kNotFound, {}, {}, {}, std::nullopt});
  }
  DriveResult<DriveItem> create_drive_folder(const MountContext&, const DriveItem&, const std::string&) override {
    return fail(ConnectorError{ConnectorError::Kind::kNotFound, {}, {}, {}, std::nullopt});
  }
  DriveResult<DriveItem> upload_drive_file(const MountContext&, const DriveItem&, const std::string&,
                                           blob::ByteStream&, std::uint64_t) override {
    return fail(ConnectorError{ConnectorError::Kind::kNotFound, {}, {}, {}, std::nullopt});
  }
  DriveResult<DriveItem> upload_drive_content(const MountContext&, const DriveItem&, blob::ByteStream&,
                                              std::uint64_t) override {
    return fail(ConnectorError{ConnectorError::Kind::kNotFound, {}, {}, {}, std::nullopt});
  }
  FileResult<void> record_drive_write(const MountContext&, const DriveItem&) override { return {}; }
  File drive_file_view(const MountContext&, const DriveItem&) override { return {}; }
  FileResult<File> resolve_drive_file(const Caller&, const std::string&, const std::string&, const std::string&,
                                      bool) override {
    return fail(FileError::not_found("file"));
  }
  FileResult<std::vector<Mount>> list_mounts(const std::string&) override { return std::vector<Mount>(); }
  FileResult<std::vector<CachedDriveEntry>> list_cached_entries(const std::string&, const std::string&) override {
    return std::vector<CachedDriveEntry>();
  }
};

}  // namespace

std::shared_ptr<DriveConnectors> no_drives() { return std::make_shared<NoDrives>(); }

}  // namespace ruk::files
