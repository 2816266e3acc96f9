// Checking one configuration file of a space the way the system reads it, without saving anything:
// a saved file (by id, at its readable version or a chosen one) or draft text; the problems with
// their places, hints and help references; the space-level cross-checks of boards, dashboards and
// collections; the naming, TOML and app checks of app manifests. Reads only; safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/checks/config_readers.hpp"
#include "ruk/core/files/checks/file_check.hpp"
#include "ruk/core/files/file_service.hpp"

namespace ruk::files {

struct CheckFile {
  std::optional<std::string> file_id;
  std::optional<std::string> version_id;
  std::optional<std::string> content;
  std::optional<std::string> path;
  std::optional<FileKind> kind;
};

struct ConfigChecks {
  std::shared_ptr<const FileService> files;
  std::shared_ptr<ConfigReaders> readers = no_config_readers();
};

[[nodiscard]] FileResult<FileCheck> check_config_file(const ConfigChecks& checks, const Caller& caller,
                                                      const std::string& organisation_id, const std::string& space_id,
                                                      const CheckFile& request);

// The problems of a text checked as `kind` in the space; store failures only are errors.
[[nodiscard]] FileResult<std::vector<FileProblem>> check_config_text(const ConfigChecks& checks,
                                                                     const SpaceAccess& access, const Caller& caller,
                                                                     FileKind kind, const std::optional<std::string>& path,
                                                                     const std::string& text);

// The app manifest branch of the text check.
[[nodiscard]] FileResult<std::vector<FileProblem>> app_manifest_problems(const ConfigChecks& checks,
                                                                         const SpaceAccess& access,
                                                                         const std::optional<std::string>& path,
                                                                         const std::string& text);
// The manifest path a TOML file should have to be an app, or none.
[[nodiscard]] std::optional<std::string> suggested_manifest_path(const std::optional<std::string>& path,
                                                                 const std::optional<std::string>& manifest_id);

}  // namespace ruk::files
