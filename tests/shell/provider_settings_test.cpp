// The provider settings file and the key's account: normalised base URLs, the readers' fallback to
// the defaults, and the file's exact form.
#include <gtest/gtest.h>

#include <fstream>

#include "shell_test_support.hpp"
#include "ruk/shell/provider_settings.hpp"

namespace ruk::shell {
namespace {

using testing::TempDir;

TEST(ProviderSettings, BaseUrlsAreNormalisedOrRefused) {
  struct Case {
    std::string_view given;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {" \u00a0https://proxy.example/anthropic/v1///  ", "https://proxy.example/anthropic/v1"},
      {"HTTPS://API.example:8443", "HTTPS://API.example:8443"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"http://LOCALHOST", "http://LOCALHOST"},
      {"http://127.0.0.1:9/x", "http://127.0.0.1:9/x"},
      {"http://example.com", std::nullopt},
      {"http://[::1]:8080", std::nullopt},
      {"https://api.example/?q=1", std::nullopt},
      {"https://api.example/#top", std::nullopt},
      {"https://user@api.example", std::nullopt},
      {"https://user:pw@api.example", std::nullopt},
      {"ftp://api.example", std::nullopt},
      {"/relative/path", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto normalised = validate_base_url(c.given);
    EXPECT_EQ(normalised ? std::optional<std::string_view>(*normalised) : std::nullopt, c.expected) << c.given;
  }
}

TEST(ProviderSettings, ReadersFallBackToTheDefaults) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  const ProviderSettings defaults;
  EXPECT_EQ(read_provider_settings(file), defaults) << "missing file";
  struct Case {
    std::string_view text;
    std::string_view base_url;
  };
  const Case cases[] = {
      {R"({"provider":"anthropic","base_url":"https://a.example//","extra":1})", "https://a.example"},
      {R"({"provider":{"anthropic":null},"base_url":"https://a.example"})", "https://a.example"},
      {R"({"provider":"openai","base_url":"https://a.example"})", kDefaultBaseUrl},
      {R"({"provider":{"anthropic":1},"base_url":"https://a.example"})", kDefaultBaseUrl},
      {R"({"provider":"anthropic","base_url":"http://evil.example"})", kDefaultBaseUrl},
      {R"({"provider":"anthropic"})", kDefaultBaseUrl},
      {R"({"provider":"anthropic","base_url":"https://a.example","base_url":"https://b.example"})", kDefaultBaseUrl},
      {"not json", kDefaultBaseUrl},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(read_provider_settings(file).base_url, c.base_url) << c.text;
  }
}

TEST(ProviderSettings, TheFileReadsBackAndNamesTheAccount) {
  const ProviderSettings settings{"anthropic", "https://a.example/v1"};
  const std::string text = provider_settings_text(settings);
  EXPECT_EQ(text, "{\n  \"provider\": \"anthropic\",\n  \"base_url\": \"https://a.example/v1\"\n}");
  EXPECT_EQ(parse_provider_settings(text), settings);
  EXPECT_EQ(model_key_account(settings), "model-provider-key anthropic https://a.example/v1");
}

}  // namespace
}  // namespace ruk::shell
