// The application context: the constant description of the desktop app the window is built from
// (identity and version, the one window, the content security policy of its pages, the plugin
// settings, the default window icon) with the embedded asset table. Building it reads nothing from
// outside and cannot fail. Immutable once built; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/shell/assets/asset_table.hpp"

namespace ruk::shell {

inline constexpr std::string_view kProductName = "Ruk";
inline constexpr std::string_view kBundleIdentifier = "app.quenor.ruk";
inline constexpr std::string_view kPackageName = "ruk-native";
inline constexpr std::string_view kMainWindow = "main";
// Where the window's pages come from: the embedded assets under the custom scheme.
inline constexpr std::string_view kAssetScheme = "ruk";
inline constexpr std::string_view kAssetOrigin = "ruk://localhost";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty for a release
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct WindowConfig {
  std::string label;
  std::string url;  // the page, served from the asset table
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool drag_drop_enabled = false;  // the page handles dropped files itself
  bool zoom_hotkeys_enabled = false;
};

inline constexpr int kIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // 8-bit RGBA

struct AppContext {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string bundle_identifier;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::vector<std::string> csp_untouched_directives;  // "style-src"
  boost::json::object plugins;  // by plugin name: "deep-link", "updater"
  WindowIcon icon;
  assets::AssetTable assets;
};

// The policy of the pages: twelve directives, script-src extended by the hash sources.
[[nodiscard]] std::string content_security_policy(std::span<const std::string_view> script_hash_sources = {});

// "MAJOR.MINOR.PATCH" with an optional "-pre-release" (build metadata after "+" ignored).
[[nodiscard]] std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Pre-releases sort before their release; pre-release texts compare dot-separated part by part.
[[nodiscard]] int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// The app's version, and the minisign public key update files must be signed with (Base64 of the
// two-line key file; empty when this build was made without one).
[[nodiscard]] std::string_view app_version();
[[nodiscard]] std::string_view updater_public_key();

[[nodiscard]] AppContext build_app_context(const assets::AssetTableData& assets);

}  // namespace ruk::shell
