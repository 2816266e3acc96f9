// Storing a new file in a space: access, name and folder checks, admission, the name reserved
// before the body is read, the body streamed into the blob store, and the file, its first
// version, listing row and pending scan written in one store change with their events. A taken
// name fails, gets a new version of the file there, or a free numbered name. Uploads into a
// folder of a connected drive go to the drive. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

enum class OnConflict : std::uint8_t { kFail, kNewVersion, kRename };
// "fail", "new_version", "rename".
[[nodiscard]] std::optional<OnConflict> on_conflict_from_text(std::string_view text);

struct NewFile {
  std::optional<std::string> parent_id;  // none: the space root
  std::string name;
  std::optional<OnConflict> on_conflict;  // none: fail
  std::optional<std::string> declared_type;
  std::optional<std::uint64_t> content_length;
};

[[nodiscard]] FileResult<File> write_space_file(const FileService& service, const Caller& caller,
                                                const std::string& organisation_id, const std::string& space_id,
                                                const NewFile& upload, blob::ByteStream& body);

}  // namespace ruk::files
