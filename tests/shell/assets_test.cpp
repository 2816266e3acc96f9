// The embedded asset table and the window's scheme over it: every file comes back byte for byte
// through the perfect hash, keys compare exactly, script hash sources cover every script and each
// page's own inline scripts, paths fall back to the page, and a stream that does not decode counts
// as absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ruk/base/tokens.hpp"
#include "ruk/shell/app_context.hpp"
#include "ruk/shell/assets/asset_protocol.hpp"
#include "ruk/shell/assets/asset_table.hpp"

namespace ruk::shell::assets {
const AssetTableData& fixture_assets();

namespace {

const std::filesystem::path kFixture = RUK_FIXTURE_FRONTEND;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hash_source(std::string_view text) {
  const auto digest = sha256(text);
  return "'sha256-" + base64_encode(std::span<const std::uint8_t>(digest)) + "'";
}

// A file lost or garbled by the build step would not come back as it is on disk.
TEST(AssetTable, EveryFileRoundTripsUnderItsKey) {
  const AssetTable table(fixture_assets());
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(kFixture)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + std::filesystem::relative(item.path(), kFixture).generic_string();
    auto bytes = table.get_asset(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read(item.path())) << key;
  }
  EXPECT_EQ(table.list().size(), files);
  for (std::string_view missing : {"/caps.txt", "/CAPS.TXT", "/index.htm", "index.html", "", "/assets"})
    EXPECT_EQ(table.find(missing), nullptr) << missing;
}

TEST(AssetTable, HashSourcesCoverScriptsAndThePagesInlineScript) {
  const AssetTable table(fixture_assets());
  const std::vector<std::string> scripts = {hash_source(read(kFixture / "assets/app.js")),
                                            hash_source(read(kFixture / "assets/worker.mjs"))};
  std::vector<std::string> sorted = scripts;
  std::sort(sorted.begin(), sorted.end());
  auto other = table.hash_sources("/about.html");
  EXPECT_EQ(std::vector<std::string>(other.begin(), other.end()), sorted);
  auto page = table.hash_sources("/index.html");
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page.back(), hash_source(R"(document.title = "fixture";)"));
}

TEST(AssetProtocol, PathsFindTheirFileOrFallBackToThePage) {
  const AssetTable table(fixture_assets());
  struct Case {
    std::string_view path;
    std::string_view key;
    std::string_view type;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/app%2Ejs", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/help.json/", "/help.json", "application/json"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/docs", "/docs/index.html", "text/html; charset=utf-8"},
      {"/docs/", "/docs/index.html", "text/html; charset=utf-8"},
      {"/settings/provider", "/index.html", "text/html; charset=utf-8"},
      {"/caps.txt", "/index.html", "text/html; charset=utf-8"},
      {"/assets/blob.bin", "/assets/blob.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(table, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
    const bool html = c.key.ends_with(".html");
    EXPECT_EQ(served->headers.size(), html ? 1u : 0u) << c.path;
  }
  auto page = serve_asset(table, "/");
  const auto& policy = page->headers.front().second;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos);
  EXPECT_NE(policy.find(hash_source(R"(document.title = "fixture";)")), std::string::npos);
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

// A garbled stream is a missing file, and with the page itself garbled nothing is served.
TEST(AssetProtocol, AStreamThatDoesNotDecodeIsAbsent) {
  static constexpr std::uint8_t kGarbage[] = {0x1b, 0x03, 0x00, 0xff, 0xff, 0x42};
  static const AssetEntry kEntries[] = {{"/index.html", kGarbage, {}}};
  static constexpr std::uint32_t kSeeds[] = {0};
  static constexpr std::int32_t kSlots[] = {0};
  static const AssetTableData kBroken{kEntries, kSeeds, kSlots, {}};
  const AssetTable table(kBroken);
  ASSERT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.get_asset("/index.html"), std::nullopt);
  auto served = serve_asset(table, "/x%20y/");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: /x y");
  const std::uint8_t truncated[] = {0x8b};
  EXPECT_EQ(brotli_decode(truncated), std::nullopt);
}

TEST(ContentSecurityPolicy, TwelveDirectivesAndOnlyScriptSrcTakesHashes) {
  const std::string plain = content_security_policy();
  EXPECT_EQ(plain.size(), 342u);
  EXPECT_TRUE(plain.starts_with("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "));
  EXPECT_TRUE(plain.ends_with("base-uri 'self'; form-action 'self'"));
  EXPECT_EQ(std::count(plain.begin(), plain.end(), ';'), 11);
  const std::vector<std::string_view> hashes = {"'sha256-a'", "'sha256-b'"};
  const std::string extended = content_security_policy(hashes);
  EXPECT_NE(extended.find("script-src 'self' 'sha256-a' 'sha256-b'; style-src"), std::string::npos);
  EXPECT_EQ(extended.size(), plain.size() + 22);
}

}  // namespace
}  // namespace ruk::shell::assets
