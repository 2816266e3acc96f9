#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/files/checks/check_config.hpp"

namespace ruk::files {

namespace {

constexpr std::string_view kSuffix = ".ruk-app.toml";

std::string_view without_leading_slashes(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The problem of a manifest the TOML reader refused: placed at the offset when it gives one, and
// coded by the beginning of the reader's message.
FileProblem toml_problem(std::string_view text, const ManifestReadError& error) {
  FileProblem p;
  p.severity = Severity::kError;
  p.message = std::string(trim_unicode_whitespace(error.message));
  const std::string_view m = p.message;
  if (m.starts_with("unknown field")) {
    p.code = "unknown_key";
  } else if (m.starts_with("missing field")) {
    p.code = "missing_key";
  } else if (m.starts_with("invalid type")) {
    p.code = "invalid_type";
  } else if (m.starts_with("invalid value") || m.starts_with("unknown variant")) {
    p.code = "invalid_value";
  } else {
    p.code = "toml_syntax";
  }
  if (error.offset) {
    const auto before = text.substr(0, std::min(*error.offset, text.size()));
    const auto line_start = before.rfind('\n');
    p.line = static_cast<std::uint32_t>(1 + std::count(before.begin(), before.end(), '\n'));
    p.column = static_cast<std::uint32_t>(
        1 + count_code_points(line_start == std::string_view::npos ? before : before.substr(line_start + 1)));
  }
  return p;
}

FileProblem error_problem(std::string path, std::string code, std::string message) {
  FileProblem p;
  p.path = std::move(path);
  p.severity = Severity::kError;
  p.code = std::move(code);
  p.message = std::move(message);
  return p;
}

}  // namespace

std::optional<std::string> suggested_manifest_path(const std::optional<std::string>& raw_path,
                                                   const std::optional<std::string>& manifest_id) {
  const bool id_valid = manifest_id && is_valid_slug(*manifest_id);
  if (!raw_path) {
    if (id_valid) return *manifest_id + std::string(kSuffix);
    return std::nullopt;
  }
  const std::string path(without_leading_slashes(*raw_path));
  if (app_manifest_stem(path)) return path;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (id_valid) {
    name = *manifest_id;
  } else if (ends_with_ci(name, ".toml")) {
    name.resize(name.size() - 5);
  }
  std::string candidate = (folder.empty() ? std::string() : folder + "/") + name + std::string(kSuffix);
  if (app_manifest_stem(candidate)) return candidate;
  return std::nullopt;
}

FileResult<std::vector<FileProblem>> app_manifest_problems(const ConfigChecks& checks, const SpaceAccess& access,
                                                           const std::optional<std::string>& raw_path,
                                                           const std::string& text) {
  std::vector<FileProblem> problems;
  const auto read = checks.readers->read_app_manifest(text);
  const std::optional<std::string> manifest_id = read ? *read : std::nullopt;
  const std::optional<std::string> path =
      raw_path ? std::optional<std::string>(std::string(without_leading_slashes(*raw_path))) : std::nullopt;
  const auto suggestion = suggested_manifest_path(path, manifest_id);

  const bool misnamed = path && !app_manifest_stem(*path);
  if (misnamed) {
    FileProblem p = error_problem(
        "", "not_an_app_manifest",
        fmt::format("/{} looks like an app manifest, but only a *{} file is one, so it isn't an app", *path, kSuffix));
    p.hint = suggestion ? fmt::format("Rename it to {} to make it an app.", *suggestion)
                        : fmt::format("Move it out of hidden folders and name it <id>{} to make it an app.", kSuffix);
    problems.push_back(std::move(p));
  }
  if (!read) {
    problems.push_back(toml_problem(text, read.error()));
    return problems;
  }
  if (!suggestion) {
    if (!misnamed)
      problems.push_back(error_problem("", "invalid_value",
                                       fmt::format("an app manifest is a *{} file with a valid id", kSuffix)));
    return problems;
  }
  const std::string app_id = manifest_id ? *manifest_id : app_manifest_stem(*suggestion).value_or("");
  if (!is_valid_slug(app_id)) {
    problems.push_back(error_problem(
        "", "invalid_value",
        fmt::format("{} must be 1-{} lowercase letters, digits or hyphens, starting with a letter or digit", "id", 63)));
    return problems;
  }
  for (auto& p : problems_from_issues(checks.readers->load_app_manifest(text))) problems.push_back(std::move(p));
  for (const auto& refusal : RUK_TRY(checks.readers->snapshot_space_app(access, *suggestion, app_id, text))) {
    const bool about_file = !refusal.path.empty() && refusal.path != *suggestion;
    const std::string message = about_file ? fmt::format("{}: {}", refusal.path, refusal.message) : refusal.message;
    if (refusal.code == "file_scanning") {
      FileProblem p = error_problem("", "file_scanning", message);
      p.severity = Severity::kWarning;
      problems.push_back(std::move(p));
    } else if (refusal.code == "app_too_large" || refusal.code == "default_file_missing") {
      problems.push_back(error_problem("", refusal.code, message));
    } else if (refusal.code == "duplicate_id") {
      problems.push_back(error_problem("id", refusal.code, message));
    } else {
      problems.push_back(error_problem("", "invalid_value", message));
    }
  }
  return problems;
}

}  // namespace ruk::files
