// Builds ZIP packages in memory for extraction tests: named parts, each deflated unless it is
// to be stored, optionally encrypted.
#pragma once

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ruk::extract::testing {

struct Part {
  std::string name;
  std::string content;
  bool encrypted = false;
  bool stored = false;
};

inline std::string zip_package(const std::vector<Part>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const auto& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             part.stored ? 0 : 9);
    if (part.encrypted &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0)
      throw std::runtime_error("zip_file_set_encryption");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_stat_t stat;
  zip_stat_init(&stat);
  zip_source_stat(target, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(target);
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

// Letters that deflate far less than 100:1, so big parts stay within the ratio limit.
inline std::string varied_letters(std::size_t n, std::uint32_t seed = 1) {
  std::string text;
  text.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1'103'515'245u + 12'345u;
    text.push_back(static_cast<char>('a' + (seed >> 16) % 26));
  }
  return text;
}

}  // namespace ruk::extract::testing
