// New content of a space's files: saving an edited file against the version it started from,
// and the core both saves and uploads of a taken name use, which reserves the next version
// number against concurrent writers, writes the records with their events and cleans up after
// every failure. Safe from any thread; the body is read on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

// The version id an If-Match value expects: a leading W/ and surrounding double quotes dropped;
// an empty value and "*" expect nothing.
[[nodiscard]] std::optional<std::string> expected_version_of_if_match(const std::optional<std::string>& if_match);

// Saves new content of a file (a file of a connected drive goes to its drive): 428 without an
// expected version, 412 "version_conflict" when the file moved on.
[[nodiscard]] FileResult<File> write_file_content(const FileService& service, const Caller& caller,
                                                  const std::string& organisation_id, const std::string& space_id,
                                                  const std::string& file_id,
                                                  const std::optional<std::string>& if_match,
                                                  std::optional<std::uint64_t> content_length,
                                                  const std::optional<std::string>& declared_type,
                                                  blob::ByteStream& body);

// Writes a new version of a file of the space the caller has write access to; the caller has
// admitted the upload and holds its slot. With an expected version a lost race is 412; without
// one the next number is tried again, three claims in all.
[[nodiscard]] FileResult<File> write_file_version(const FileService& service, const Caller& caller,
                                                  const SpaceAccess& access, const std::string& file_id,
                                                  const std::optional<std::string>& expected_version_id,
                                                  store::FileVersionSource source,
                                                  std::optional<std::uint64_t> content_length,
                                                  const std::optional<std::string>& declared_type,
                                                  blob::ByteStream& body);

// Copies an older clean version of a file of the space into its next version, clean at once;
// against the version id the caller saw (428 without one, 412 "version_conflict" when it moved on).
[[nodiscard]] FileResult<File> restore_file_version(const FileService& service, const Caller& caller,
                                                    const std::string& organisation_id, const std::string& space_id,
                                                    const std::string& file_id, std::int32_t version,
                                                    const std::optional<std::string>& if_match);

}  // namespace ruk::files
