// Writes whose target lies on a connected drive: a new folder, an upload into a drive folder and
// new content of a drive file. The drive's provider stores them; the system writes no file record,
// blob or claim, checks the caller's write access to the mount's space before any provider call,
// runs the connectors' bookkeeping around file writes and records one "connector.entry_changed"
// event. Safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

struct NewFile;

[[nodiscard]] FileResult<Folder> create_drive_folder(const FileService& service, const Caller& caller,
                                                     const Mount& mount, const std::string& parent_entry_id,
                                                     const std::string& name);

[[nodiscard]] FileResult<File> upload_into_drive_folder(const FileService& service, const Caller& caller,
                                                        const Mount& mount, const std::string& folder_entry_id,
                                                        const NewFile& upload, blob::ByteStream& body);

[[nodiscard]] FileResult<File> write_drive_file_content(const FileService& service, const Caller& caller,
                                                        const std::string& organisation_id,
                                                        const std::string& space_id, const std::string& file_id,
                                                        const std::optional<std::string>& if_match,
                                                        std::optional<std::uint64_t> content_length,
                                                        blob::ByteStream& body);

}  // namespace ruk::files
