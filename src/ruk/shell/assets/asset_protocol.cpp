#include "ruk/shell/assets/asset_protocol.hpp"

#include <array>

#include "ruk/shell/app_context.hpp"

namespace ruk::shell::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<TypeByExtension, 20> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".md", "text/markdown; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
    {".bcmap", "application/octet-stream"},
    {".pfb", "application/octet-stream"},
}};

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view content_type_of(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  for (const auto& entry : kTypes)
    if (name.ends_with(entry.extension)) return entry.type;
  return "application/octet-stream";
}

Result<AssetResponse, std::string> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "index.html";
  const std::string key = path.starts_with('/') ? path : "/" + path;

  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    auto bytes = table.get_asset(candidate);
    if (!bytes) continue;
    AssetResponse response;
    response.key = candidate;
    response.content_type = std::string(content_type_of(candidate));
    response.body = std::move(*bytes);
    if (candidate.ends_with(".html"))
      response.headers.emplace_back("Content-Security-Policy", content_security_policy(table.hash_sources(candidate)));
    return response;
  }
  return fail("asset not found: " + path);
}

}  // namespace ruk::shell::assets
