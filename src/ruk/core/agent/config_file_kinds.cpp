#include "ruk/core/agent/config_file_kinds.hpp"

#include <array>

#include <fmt/format.h>

namespace ruk::agent {
namespace {

struct KindRow {
  CheckKind kind;
  std::string_view name;
  std::string_view help_page;
};
constexpr std::array<KindRow, 6> kKinds = {{
    {CheckKind::kWorkflow, "workflow", "flow-file-reference"},
    {CheckKind::kConnections, "connections", "connections-file-reference"},
    {CheckKind::kAppManifest, "app_manifest", "app-manifest-reference"},
    {CheckKind::kDashboard, "dashboard", "dashboard-file-reference"},
    {CheckKind::kCollection, "collection", "collection-file-reference"},
    {CheckKind::kBoard, "board", "board-file-reference"},
}};

constexpr std::string_view kConnectionsFile = "connections.ruk.yaml";

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) { return lower_ascii(text).ends_with(suffix); }

std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_flow_name(std::string_view name) {
  return ends_with_nocase(name, ".ruk-workflow.yaml") || ends_with_nocase(name, ".ruk-flow.yaml");
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Calls `visit` with each line, a carriage return before its line feed dropped; stops when it
// answers false.
template <typename Visit>
void for_each_line(std::string_view content, Visit visit) {
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!visit(line)) return;
    if (end == std::string_view::npos) return;
    content.remove_prefix(end + 1);
  }
}

const KindRow& row_of(CheckKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view check_kind_name(CheckKind kind) { return row_of(kind).name; }
std::string_view check_kind_help_page(CheckKind kind) { return row_of(kind).help_page; }

std::optional<CheckKind> check_kind_named(std::string_view name) {
  for (const auto& row : kKinds)
    if (row.name == name) return row.kind;
  return std::nullopt;
}

std::optional<CheckKind> config_file_kind(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string_view name = name_of(path);
  if (is_flow_name(name)) return CheckKind::kWorkflow;
  if (path == kConnectionsFile) return CheckKind::kConnections;
  if (ends_with_nocase(path, ".ruk-app.toml")) {
    bool hidden = path.starts_with('.');
    for (std::size_t at = path.find('/'); at != std::string_view::npos && !hidden; at = path.find('/', at + 1))
      hidden = at + 1 < path.size() && path[at + 1] == '.';
    if (!hidden) return CheckKind::kAppManifest;
  }
  const std::string lower = lower_ascii(name);
  if (lower.ends_with(".ruk-dashboard.yaml")) return CheckKind::kDashboard;
  if (lower.ends_with(".ruk-collection.yaml")) return CheckKind::kCollection;
  if (lower.ends_with(".ruk-board.yaml")) return CheckKind::kBoard;
  return std::nullopt;
}

bool is_checkable_name(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return is_flow_name(name) || name == kConnectionsFile || lower.ends_with(".toml") ||
         lower.ends_with(".ruk-dashboard.yaml") || lower.ends_with(".ruk-collection.yaml") ||
         lower.ends_with(".ruk-board.yaml");
}

std::optional<std::string> toml_top_level_value(std::string_view content, std::string_view key) {
  std::optional<std::string> value;
  for_each_line(content, [&](std::string_view raw) {
    const std::string_view line = trim(raw);
    if (line.starts_with('[')) return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    std::string_view name = trim(line.substr(0, eq));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    } else if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
      name = name.substr(1, name.size() - 2);
    }
    if (name != key) return true;
    value = std::string(trim(line.substr(eq + 1)));
    return false;
  });
  return value;
}

std::optional<CheckKind> detect_check_kind(std::string_view path, std::string_view content) {
  if (auto kind = config_file_kind(path)) return kind;
  if (!lower_ascii(name_of(path)).ends_with(".toml")) return std::nullopt;
  if (toml_top_level_value(content, "frontend") || toml_top_level_value(content, "opens")) return CheckKind::kAppManifest;
  bool opens_table = false;
  for_each_line(content, [&](std::string_view line) {
    opens_table = trim(line) == "[[opens]]";
    return !opens_table;
  });
  if (opens_table) return CheckKind::kAppManifest;
  return std::nullopt;
}

Result<CheckKind, keys::ValidationFailure> require_check_kind(std::optional<CheckKind> kind) {
  if (kind) return *kind;
  return std::unexpected(keys::ValidationFailure{"kind", "required", "a draft needs `kind`, or a `path` Ruk checks",
                                                 std::nullopt, std::nullopt});
}

std::string not_checkable_message(std::string_view path) {
  return fmt::format("Ruk has no check for {}; name a kind to check it as one", path);
}

std::optional<std::string_view> drive_export_type(std::string_view mime_type, ExportPurpose purpose) {
  struct Row {
    std::string_view native;
    std::string_view view, download, text;  // empty: none
  };
  static constexpr std::array<Row, 4> kRows = {{
      {"application/vnd.google-apps.document", "application/pdf",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "text/markdown"},
      {"application/vnd.google-apps.spreadsheet", "application/pdf",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "text/csv"},
      {"application/vnd.google-apps.presentation", "application/pdf",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation", "text/plain"},
      {"application/vnd.google-apps.drawing", "image/png", "image/png", ""},
  }};
  for (const auto& row : kRows) {
    if (row.native != mime_type) continue;
    const std::string_view cell = purpose == ExportPurpose::kView       ? row.view
                                  : purpose == ExportPurpose::kDownload ? row.download
                                                                        : row.text;
    if (cell.empty()) return std::nullopt;
    return cell;
  }
  return std::nullopt;
}

std::string drive_item_content_type(const DriveItemType& item) {
  if (item.native) {
    return std::string(drive_export_type(item.mime_type.value_or(""), ExportPurpose::kView).value_or("application/pdf"));
  }
  if (item.mime_type && !item.mime_type->empty()) return *item.mime_type;
  return "application/octet-stream";
}

std::optional<std::string_view> drive_text_export_type(const DriveItemType& item) {
  if (!item.native) return std::nullopt;
  return drive_export_type(item.mime_type.value_or(""), ExportPurpose::kText);
}

}  // namespace ruk::agent
