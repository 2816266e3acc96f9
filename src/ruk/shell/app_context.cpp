#include "ruk/shell/app_context.hpp"

#include <boost/json.hpp>

#include <charconv>

namespace ruk::shell {

namespace {

#ifndef RUK_VERSION
#error "RUK_VERSION must be defined by the build"
#endif
#ifndef RUK_UPDATER_PUBKEY
#define RUK_UPDATER_PUBKEY ""
#endif

std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A rounded square in the app's colour with a lighter bar across it.
WindowIcon default_icon() {
  WindowIcon icon{};
  constexpr int kRadius = 7;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const int dx = std::max({kRadius - x, x - (kIconSize - 1 - kRadius), 0});
      const int dy = std::max({kRadius - y, y - (kIconSize - 1 - kRadius), 0});
      const bool inside = dx * dx + dy * dy <= kRadius * kRadius;
      const bool bar = y >= 13 && y <= 18 && x >= 8 && x <= 23;
      auto* pixel = &icon[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      pixel[0] = bar ? 0xF2 : 0x1F;
      pixel[1] = bar ? 0xF5 : 0x6F;
      pixel[2] = bar ? 0xF7 : 0x8B;
      pixel[3] = inside ? 0xFF : 0x00;
    }
  }
  return icon;
}

}  // namespace

std::string content_security_policy(std::span<const std::string_view> script_hash_sources) {
  std::string script_src = "'self'";
  for (auto source : script_hash_sources) (script_src += ' ') += source;
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob: https:; "
         "media-src 'self' blob:; connect-src 'self' ipc: http://ipc.localhost https: wss: http://localhost:* "
         "http://127.0.0.1:*; worker-src 'self'; frame-src 'none'; object-src 'none'; base-uri 'self'; "
         "form-action 'self'";
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  SemanticVersion version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (version.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  if (a.pre_release == b.pre_release) return 0;
  if (a.pre_release.empty()) return 1;
  if (b.pre_release.empty()) return -1;
  const auto left = split(a.pre_release, '.'), right = split(b.pre_release, '.');
  for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    if (left[i] == right[i]) continue;
    const auto l = number(left[i]), r = number(right[i]);
    if (l && r) return *l < *r ? -1 : 1;
    if (l) return -1;  // numeric identifiers sort before alphanumeric ones
    if (r) return 1;
    return left[i] < right[i] ? -1 : 1;
  }
  return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

std::string_view app_version() { return RUK_VERSION; }

std::string_view updater_public_key() { return RUK_UPDATER_PUBKEY; }

AppContext build_app_context(const assets::AssetTableData& assets) {
  WindowConfig window;
  window.label = std::string(kMainWindow);
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1280;
  window.height = 800;
  window.min_width = 360;
  window.min_height = 560;

  boost::json::object plugins;
  plugins["deep-link"] = {
      {"desktop", {{"schemes", boost::json::array{kBundleIdentifier}}}},
      {"mobile", boost::json::array{{{"appLink", false}, {"scheme", boost::json::array{kBundleIdentifier}}}}},
  };
  plugins["updater"] = {{"pubkey", updater_public_key()}};

  return AppContext{
      .product_name = std::string(kProductName),
      .version = std::string(app_version()),
      .semantic_version = parse_semantic_version(app_version()).value_or(SemanticVersion{}),
      .bundle_identifier = std::string(kBundleIdentifier),
      .windows = {std::move(window)},
      .content_security_policy = content_security_policy(),
      .csp_untouched_directives = {"style-src"},
      .plugins = std::move(plugins),
      .icon = default_icon(),
      .assets = assets::AssetTable(assets),
  };
}

}  // namespace ruk::shell
