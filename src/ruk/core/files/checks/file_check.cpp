#include "ruk/core/files/checks/file_check.hpp"

#include <algorithm>
#include <array>

namespace ruk::files {

namespace {

constexpr std::array<std::string_view, 6> kWords = {"workflow", "connections", "app_manifest",
                                                    "dashboard", "collection", "board"};
constexpr std::array<std::string_view, 6> kPages = {"flow-file-reference",      "connections-file-reference",
                                                    "app-manifest-reference",   "dashboard-file-reference",
                                                    "collection-file-reference", "board-file-reference"};
constexpr std::array<std::string_view, 4> kWarningCodes = {"connection_unconfirmed", "connector_unavailable",
                                                           "not_available", "trigger_not_allowed"};

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view without_leading_slashes(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A top-level `frontend` or `opens` key, or an `opens` array-of-tables header.
bool looks_like_app(std::string_view text) {
  bool before_tables = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto trimmed = trim_ascii(line);
    if (trimmed == "[[opens]]") return true;
    if (line.starts_with('[')) before_tables = false;
    if (!before_tables) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const auto key = trim_ascii(line.substr(0, equals));
    if (key == "frontend" || key == "opens") return true;
  }
  return false;
}

}  // namespace

std::string_view file_kind_word(FileKind kind) { return kWords[static_cast<std::size_t>(kind)]; }

std::optional<FileKind> file_kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kWords.size(); ++i)
    if (kWords[i] == word) return static_cast<FileKind>(i);
  return std::nullopt;
}

std::string_view help_page(FileKind kind) { return kPages[static_cast<std::size_t>(kind)]; }

std::optional<std::string> app_manifest_stem(std::string_view path) {
  path = without_leading_slashes(path);
  for (std::size_t start = 0; start <= path.size();) {
    const auto slash = path.find('/', start);
    const auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.starts_with('.')) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const auto name = file_name_of(path);
  constexpr std::string_view kSuffix = ".ruk-app.toml";
  if (name.size() <= kSuffix.size() || !ends_with_ci(name, kSuffix)) return std::nullopt;
  return std::string(name.substr(0, name.size() - kSuffix.size()));
}

bool is_valid_slug(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lower_or_digit(name.front())) return false;
  for (char c : name)
    if (!lower_or_digit(c) && c != '-') return false;
  return true;
}

std::optional<FileKind> config_kind_for_path(std::string_view raw) {
  const auto path = without_leading_slashes(raw);
  const auto name = file_name_of(path);
  if (ends_with_ci(name, ".ruk-flow.yaml") || ends_with_ci(name, ".ruk-workflow.yaml")) return FileKind::kWorkflow;
  if (path == "connections.ruk.yaml") return FileKind::kConnections;
  if (app_manifest_stem(path)) return FileKind::kAppManifest;
  if (name.ends_with(".ruk-dashboard.yaml")) return FileKind::kDashboard;
  if (name.ends_with(".ruk-collection.yaml")) return FileKind::kCollection;
  if (name.ends_with(".ruk-board.yaml")) return FileKind::kBoard;
  return std::nullopt;
}

std::optional<FileKind> config_kind_for_draft(const std::optional<std::string>& path, std::string_view text) {
  if (path) {
    if (auto kind = config_kind_for_path(*path)) return kind;
    if (!ends_with_ci(file_name_of(*path), ".toml")) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return looks_like_app(text) ? std::optional(FileKind::kAppManifest) : std::nullopt;
}

bool is_checkable_file_name(std::string_view name) {
  return ends_with_ci(name, ".ruk-flow.yaml") || ends_with_ci(name, ".ruk-workflow.yaml") ||
         name == "connections.ruk.yaml" || ends_with_ci(name, ".toml") || name.ends_with(".ruk-dashboard.yaml") ||
         name.ends_with(".ruk-collection.yaml") || name.ends_with(".ruk-board.yaml");
}

std::vector<FileProblem> problems_from_issues(const std::vector<ReaderIssue>& issues) {
  std::vector<FileProblem> out;
  out.reserve(issues.size());
  for (const auto& issue : issues) {
    FileProblem p;
    p.line = issue.line;
    p.column = issue.column;
    p.path = issue.path;
    p.code = issue.code;
    p.message = issue.message;
    const bool warning = std::find(kWarningCodes.begin(), kWarningCodes.end(), issue.code) != kWarningCodes.end();
    p.severity = warning ? Severity::kWarning : Severity::kError;
    out.push_back(std::move(p));
  }
  return out;
}

FileCheck build_file_check(FileKind kind, std::vector<FileProblem> problems) {
  FileCheck check;
  check.kind = kind;
  check.valid = std::none_of(problems.begin(), problems.end(),
                             [](const FileProblem& p) { return p.severity == Severity::kError; });
  check.problems = std::move(problems);
  check.reference = HelpReference{std::string(help_page(kind)), std::nullopt};
  return check;
}

}  // namespace ruk::files
