// The constant parts of the app: the invoke key's Z85 text, version order for the updater, and the
// window and plugin settings of the application context.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/shell/app_context.hpp"
#include "ruk/shell/invoke_key.hpp"

namespace ruk::shell {
namespace assets {
const AssetTableData& fixture_assets();
}
namespace {

TEST(InvokeKey, Z85AndFreshKeys) {
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(z85_encode(ones), "%nSc000000");
  EXPECT_EQ(z85_encode(std::span(hello, 3)), std::nullopt);
  const std::string a = make_invoke_key(), b = make_invoke_key();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_NE(a, b);
}

TEST(SemanticVersion, ParsesAndOrders) {
  struct Case {
    std::string_view older, newer;
  };
  const Case ordered[] = {
      {"14.21.0", "14.21.1"}, {"14.21.9", "14.22.0"}, {"9.99.99", "14.0.0"}, {"14.21.0-beta.2", "14.21.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-beta.2", "1.0.0-beta.11"},
  };
  for (const auto& c : ordered) {
    auto older = parse_semantic_version(c.older), newer = parse_semantic_version(c.newer);
    ASSERT_TRUE(older && newer) << c.older << " " << c.newer;
    EXPECT_LT(compare_versions(*older, *newer), 0) << c.older << " < " << c.newer;
    EXPECT_GT(compare_versions(*newer, *older), 0) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(compare_versions(*parse_semantic_version("1.2.3+build.7"), *parse_semantic_version("1.2.3")), 0);
  for (std::string_view bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "v1.2.3"})
    EXPECT_EQ(parse_semantic_version(bad), std::nullopt) << bad;
}

TEST(AppContext, TheWindowAndThePluginSettings) {
  const AppContext context = build_app_context(assets::fixture_assets());
  EXPECT_EQ(context.product_name, "Ruk");
  EXPECT_EQ(context.bundle_identifier, "app.quenor.ruk");
  EXPECT_EQ(context.version, "14.21.0");
  EXPECT_EQ(context.semantic_version, (SemanticVersion{14, 21, 0, ""}));
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& window = context.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Ruk");
  EXPECT_EQ(std::tuple(window.width, window.height, window.min_width, window.min_height), std::tuple(1280, 800, 360, 560));
  EXPECT_FALSE(window.drag_drop_enabled);
  EXPECT_EQ(context.csp_untouched_directives, std::vector<std::string>{"style-src"});
  EXPECT_EQ(boost::json::serialize(context.plugins.at("deep-link")),
            R"({"desktop":{"schemes":["app.quenor.ruk"]},"mobile":[{"appLink":false,"scheme":["app.quenor.ruk"]}]})");
  EXPECT_TRUE(context.plugins.at("updater").as_object().contains("pubkey"));
  EXPECT_EQ(context.icon[3], 0x00);  // a transparent corner
  EXPECT_EQ(context.icon[(16 * kIconSize + 2) * 4 + 3], 0xFF);
  EXPECT_NE(context.assets.find("/index.html"), nullptr);
}

}  // namespace
}  // namespace ruk::shell
