// Creating a folder at the root of a space or inside a folder, or inside a folder of a connected
// drive. Safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

// Folders nest at most 32 levels deep: a parent's chain may hold at most 31 folders.
[[nodiscard]] FileResult<Folder> create_folder(const FileService& service, const Caller& caller,
                                               const std::string& organisation_id, const std::string& space_id,
                                               const std::optional<std::string>& parent_id, const std::string& name);

}  // namespace ruk::files
