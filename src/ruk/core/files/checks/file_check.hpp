// The result of checking a space's configuration file: its kind, the problems found with their
// place in the file, severity, hint and help reference, and whether it is valid (warnings don't
// count); telling a file's kind from its path or draft text; turning the readers' issues into
// problems. Values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::files {

// The kinds of configuration files; the first is the flow file.
enum class FileKind : std::uint8_t { kWorkflow, kConnections, kAppManifest, kDashboard, kCollection, kBoard };
// "workflow", "connections", "app_manifest", "dashboard", "collection", "board".
[[nodiscard]] std::string_view file_kind_word(FileKind kind);
[[nodiscard]] std::optional<FileKind> file_kind_from_word(std::string_view word);
// "flow-file-reference", "connections-file-reference", ...
[[nodiscard]] std::string_view help_page(FileKind kind);

enum class Severity : std::uint8_t { kError, kWarning };

struct HelpReference {
  std::string page;
  std::optional<std::string> section;
  friend bool operator==(const HelpReference&, const HelpReference&) = default;
};

struct FileProblem {
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  std::string path;
  Severity severity = Severity::kError;
  std::string code;
  std::string message;
  std::optional<std::string> hint;
  std::optional<HelpReference> reference;
  friend bool operator==(const FileProblem&, const FileProblem&) = default;
};

struct FileCheck {
  FileKind kind = FileKind::kWorkflow;
  bool valid = true;
  std::vector<FileProblem> problems;
  std::optional<std::string> file_id;
  std::optional<std::string> version_id;
  HelpReference reference;
  std::vector<std::string> path_changes;
};

// An issue as a reader or checker of a format reports it.
struct ReaderIssue {
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  std::string path;
  std::string code;
  std::string message;
};

// The longest text read as configuration.
inline constexpr std::size_t kMaxConfigBytes = 262'144;

[[nodiscard]] std::optional<FileKind> config_kind_for_path(std::string_view path);
[[nodiscard]] std::optional<FileKind> config_kind_for_draft(const std::optional<std::string>& path, std::string_view text);
[[nodiscard]] bool is_checkable_file_name(std::string_view name);

// Issues in order; "connection_unconfirmed", "connector_unavailable", "not_available" and
// "trigger_not_allowed" are warnings, every other code an error.
[[nodiscard]] std::vector<FileProblem> problems_from_issues(const std::vector<ReaderIssue>& issues);

[[nodiscard]] FileCheck build_file_check(FileKind kind, std::vector<FileProblem> problems);

// Whether the app manifest path is valid: the file name ends in ".ruk-app.toml" after a
// non-empty stem and no segment begins with "."; answers the stem.
[[nodiscard]] std::optional<std::string> app_manifest_stem(std::string_view path);
// 1-63 characters, starting with a-z or 0-9, holding only a-z, 0-9 and "-".
[[nodiscard]] bool is_valid_slug(std::string_view name);

}  // namespace ruk::files
