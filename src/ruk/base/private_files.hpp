// Files and directories private to the user: directories are made with mode 0700 and files with
// 0600 whatever the process's file-creation mask allows, since the data directory holds the
// user's documents and conversations. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <cerrno>
#include <system_error>
#include <vector>

namespace ruk {

// Creates the directory and every missing ancestor with mode 0700 (existing ones are left as they
// are); answers the directories it created, deepest last.
[[nodiscard]] std::error_code create_private_directories(const std::filesystem::path& dir,
                                                         std::vector<std::filesystem::path>* created = nullptr);

// Opens (creating or truncating) a file for writing with mode 0600; answers the descriptor or -1
// with errno set.
[[nodiscard]] int open_private_file(const std::filesystem::path& path);

// Asks the system to write the directory's entries to stable storage.
[[nodiscard]] std::error_code sync_directory(const std::filesystem::path& dir);

// The error of the last failed system call.
[[nodiscard]] inline std::error_code last_system_error() { return {errno, std::system_category()}; }

}  // namespace ruk
