#include <gtest/gtest.h>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk {
namespace {

TEST(FormUrlencoded, ParsesLikeBrowsersAndRoundTrips) {
  struct Case {
    const char* query;
    FormPairs pairs;
  };
  const Case cases[] = {
      {"a=1&b=x+y", {{"a", "1"}, {"b", "x y"}}},
      {"&&a&=v", {{"a", ""}, {"", "v"}}},
      {"k=%41%4", {{"k", "A%4"}}},            // a cut escape stays as written
      {"k=%zz", {{"k", "%zz"}}},              // so does a malformed one
      {"k=%FF", {{"k", "\xEF\xBF\xBD"}}},     // invalid UTF-8 becomes U+FFFD
      {"e=a%3Db%26c", {{"e", "a=b&c"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_form_urlencoded(c.query), c.pairs) << c.query;
  const FormPairs pairs{{"redirect_uri", "https://x.test/cb?a=1"}, {"s", "a b*-._~"}};
  EXPECT_EQ(write_form_urlencoded(pairs), "redirect_uri=https%3A%2F%2Fx.test%2Fcb%3Fa%3D1&s=a+b*-._%7E");
  EXPECT_EQ(parse_form_urlencoded(write_form_urlencoded(pairs)), pairs);
}

TEST(UnicodeText, TrimCountAndCase) {
  EXPECT_EQ(trim_unicode_whitespace("\u00A0\u3000 name \u2028"), "name");
  EXPECT_EQ(trim_unicode_whitespace(" \t "), "");
  EXPECT_EQ(count_code_points("\xc3\xa9\xf0\x9f\x98\x80" "a"), 3u);
  EXPECT_EQ(count_code_points("\xff\xfe"), 2u);  // each invalid byte counts once
  EXPECT_TRUE(has_control_characters("a\x7f"));
  EXPECT_TRUE(has_control_characters("a\xc2\x85"));  // U+0085
  EXPECT_FALSE(has_control_characters("a b"));
  EXPECT_EQ(unicode_lower("\xc3\x89QUIPE \xce\xa3"), "\xc3\xa9quipe \xcf\x83");
  EXPECT_EQ(capitalise_first("\xc3\x9f" "x"), "SSx");  // full mapping of ß
  EXPECT_EQ(first_code_points("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t");
  EXPECT_FALSE(is_valid_utf8("a\xc3"));
  EXPECT_EQ(lossy_utf8("a\xc3(b"), "a\xEF\xBF\xBD(b");
}

// Guards against decoders that let overlong forms, surrogates or out-of-range sequences through,
// or that replace a cut sequence byte by byte: each maximal invalid subpart is one U+FFFD.
TEST(UnicodeText, LossyDecodingReplacesMaximalSubparts) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string_view bytes;
    std::string text;
  };
  const Case cases[] = {
      {"ok \xc3\xa9\xf0\x9f\x98\x80", "ok \xc3\xa9\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98" "a", r + "a"},              // a cut four-byte sequence is one subpart
      {"\xe2\x82", r},                             // cut at the end
      {"\xc0\x80", r + r},                         // overlong NUL
      {"\xe0\x80\x80", r + r + r},                 // overlong three-byte form
      {"\xed\xa0\x80", r + r + r},                 // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},         // beyond U+10FFFF
      {"\x80\xbf", r + r},                         // lone continuation bytes
      {"\xff", r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(count_code_points(c.bytes), count_code_points(c.text));
  }
}

}  // namespace
}  // namespace ruk
