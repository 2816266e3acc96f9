// Which check a configuration file takes (flow, connections, app manifest, dashboard, collection,
// board), from its path and, for a TOML draft, from its content; the help page of each kind, and
// the refusals when no kind can be found. Also which export of a provider-native drive document
// is asked for, and what content type a drive item shows. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/keys/validation_failure.hpp"

namespace ruk::agent {

enum class CheckKind : std::uint8_t { kWorkflow, kConnections, kAppManifest, kDashboard, kCollection, kBoard };

[[nodiscard]] std::string_view check_kind_name(CheckKind kind);
[[nodiscard]] std::optional<CheckKind> check_kind_named(std::string_view name);
// The built-in help page that documents the kind ("flow-file-reference", ...).
[[nodiscard]] std::string_view check_kind_help_page(CheckKind kind);

[[nodiscard]] std::optional<CheckKind> config_file_kind(std::string_view path);
[[nodiscard]] bool is_checkable_name(std::string_view name);
[[nodiscard]] std::optional<CheckKind> detect_check_kind(std::string_view path, std::string_view content);
// The value of a key before the content's first table, trimmed; none when absent.
[[nodiscard]] std::optional<std::string> toml_top_level_value(std::string_view content, std::string_view key);

// A draft without a kind: field `kind`, reason "required".
[[nodiscard]] Result<CheckKind, keys::ValidationFailure> require_check_kind(std::optional<CheckKind> kind);
inline constexpr std::string_view kNotCheckableCode = "not_checkable";
[[nodiscard]] std::string not_checkable_message(std::string_view path);

enum class ExportPurpose : std::uint8_t { kView, kDownload, kText };

// The export asked of a provider-native document; none for other types (compared byte for byte).
[[nodiscard]] std::optional<std::string_view> drive_export_type(std::string_view mime_type, ExportPurpose purpose);

struct DriveItemType {
  bool native = false;  // a provider-native document, exported on request
  std::optional<std::string> mime_type;
};
[[nodiscard]] std::string drive_item_content_type(const DriveItemType& item);
[[nodiscard]] std::optional<std::string_view> drive_text_export_type(const DriveItemType& item);

}  // namespace ruk::agent
