#include "ruk/base/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruk {

std::error_code create_private_directories(const std::filesystem::path& dir,
                                           std::vector<std::filesystem::path>* created) {
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (current == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      if (created) created->push_back(current);
      continue;
    }
    if (errno != EEXIST) return last_system_error();
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) return last_system_error();
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

int open_private_file(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

std::error_code sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_system_error();
  std::error_code ec;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    ec = last_system_error();
    break;
  }
  ::close(fd);
  return ec;
}

}  // namespace ruk
