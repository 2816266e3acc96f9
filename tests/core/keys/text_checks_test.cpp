#include "ruk/core/keys/text_checks.hpp"

#include <gtest/gtest.h>

#include "ruk/base/unicode_text.hpp"

namespace ruk::keys {
namespace {

TEST(TextChecks, ValidateTextField) {
  struct Case {
    std::string text;
    std::string reason;  // empty: accepted
  };
  const std::string eighty_accented = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "é";
    return s;
  }();
  const Case cases[] = {
      {"  Deploy bot  ", ""},
      {std::string(80, 'a'), ""},
      {eighty_accented, ""},  // counted in characters, not bytes
      {"  " + std::string(80, 'a') + "  ", ""},
      {std::string(81, 'a'), "too_long"},
      {"", "required"},
      {" \t ", "required"},
      {"a\tb", "control_characters"},
      {"a\nb", "control_characters"},
      {"a\u0085b", "control_characters"},
  };
  for (const Case& c : cases) {
    auto r = validate_text_field("name", c.text, 80);
    if (c.reason.empty()) {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, ruk::trim_unicode_whitespace(c.text));
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().reason, c.reason) << c.text;
      EXPECT_EQ(r.error().field, "name");
    }
  }
  auto too_long = validate_text_field("name", std::string(81, 'a'), 80);
  EXPECT_EQ(too_long.error().message, "name must be at most 80 characters");
  EXPECT_EQ(too_long.error().max, 80);
  EXPECT_EQ(validate_text_field("name", "", 80).error().message, "name must not be empty");
}

TEST(TextChecks, NormaliseDescription) {
  EXPECT_EQ(*normalise_description(std::nullopt), std::nullopt);
  EXPECT_EQ(*normalise_description("   "), std::nullopt);
  EXPECT_EQ(*normalise_description("  text "), "text");
  auto long_one = normalise_description(std::string(501, 'x'));
  ASSERT_FALSE(long_one.has_value());
  EXPECT_EQ(long_one.error().message, "description must be at most 500 characters");
  EXPECT_EQ(long_one.error().max, 500);
}

}  // namespace
}  // namespace ruk::keys
