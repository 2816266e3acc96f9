// The full-text index's directory in the data directory: `search/schema-2/orgs`, one directory per
// organisation below it. Layouts of other schema versions and of the older unversioned build are
// removed first. Called once at start, from one thread.
#pragma once

#include <filesystem>

#include "ruk/base/result.hpp"

namespace ruk::local {

// Answers the directory of the organisations' indexes, or the I/O error's text.
[[nodiscard]] Result<std::filesystem::path, std::string> prepare_search_directory(const std::filesystem::path& data_dir);

}  // namespace ruk::local
