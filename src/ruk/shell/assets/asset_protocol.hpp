// The window's custom URI scheme over the asset table: a request path is percent-decoded and
// stripped of a trailing "/"; it serves the file of that key, else the key with ".html", else
// with "/index.html", else the page "/index.html" itself, so every client-side route of the front
// end gets the page. HTML answers carry the content security policy with the page's script hash
// sources. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/shell/assets/asset_table.hpp"

namespace ruk::shell::assets {

struct AssetResponse {
  std::string key;  // the entry served
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The answer, or "asset not found: " and the path.
[[nodiscard]] Result<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view request_path);

// The content type the shell gives a file of this name.
[[nodiscard]] std::string_view content_type_of(std::string_view key);

[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace ruk::shell::assets
