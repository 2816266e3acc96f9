// The SVG sanitiser: what refuses a drawing, what is dropped from it, and what is written.
#include <gtest/gtest.h>

#include "ruk/core/images/svg/sanitize_svg.hpp"

namespace ruk::images::svg {
namespace {

constexpr std::string_view kInvalid = "the file is not a valid SVG image";
constexpr std::string_view kScripts = "the SVG contains scripts or embedded content";
constexpr std::string_view kOutside = "the SVG loads something from outside the image";
constexpr std::string_view kLineBreak = "the SVG has a line break in an id or a reference";
constexpr std::string_view kNoSize = "the SVG has neither a viewBox nor a width and a height";
constexpr std::string_view kComplex = "the SVG is too complex";

std::string drawing(std::string_view inner) {
  return R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)s" + std::string(inner) + "</svg>";
}

std::string repeated(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Each drawing is refused with the message of the first rule it breaks.
TEST(SanitizeSvg, RefusalsName) {
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"<rect/>", kInvalid},
      {R"s(<svg:svg xmlns:svg="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)s", kInvalid},
      {drawing("") + drawing(""), kInvalid},
      {drawing("<g>"), kInvalid},
      {drawing("<g></rect>"), kInvalid},
      {"text " + drawing(""), kInvalid},
      {drawing("<text>&nbsp;</text>"), kInvalid},
      {drawing(R"s(<rect fill="&nbsp;"/>)s"), kInvalid},
      {drawing("<script>alert(1)</script>"), kScripts},
      {drawing("<SCRIPT/>"), kScripts},
      {drawing("<metadata><script/></metadata>"), kScripts},
      {drawing("<foreignObject/>"), kScripts},
      {drawing("<FOREIGNOBJECT/>"), kScripts},
      {drawing(R"s(<rect fill="url(https://example.com/x.svg#a)"/>)s"), kOutside},
      {drawing(R"s(<use href="other.svg#a"/>)s"), kOutside},
      {drawing(R"s(<rect style="behavior: url(#x)"/>)s"), kOutside},
      {drawing(R"s(<rect fill="java&#115;cript:alert(1)"/>)s"), kScripts},
      {drawing(R"s(<rect fill="DATA:image/png"/>)s"), kScripts},
      {drawing(R"s(<rect fill="a\b"/>)s"), kOutside},
      {drawing("<style>@import url(x.css);</style>"), kOutside},
      {drawing(R"s(<g id="a&#10;b"/>)s"), kLineBreak},
      {R"s(<svg xmlns="http://www.w3.org/2000/svg" width="10"/>)s", kNoSize},
      {drawing(R"s(<pattern id="p"><rect fill="url(#p)"/></pattern>)s"), kComplex},
      {drawing(R"s(<g id="g"><use href="#x"/></g><use href="#g"/>)s"), kComplex},
      {drawing(R"s(<style>rect { fill: url(#m) }</style><marker id="m"/>)s"), kComplex},
      {drawing(repeated("<g/>", 5000)), kComplex},
      {drawing(repeated("<g>", 32) + repeated("</g>", 32)), kComplex},
      {drawing(repeated(R"s(<use href="#a"/>)s", 201) + R"s(<g id="a"/>)s"), kComplex},
  };
  for (const auto& [text, message] : cases) {
    auto result = sanitize_svg(text);
    ASSERT_FALSE(result) << text.substr(0, 120);
    EXPECT_EQ(result.error().kind, ImageError::Kind::kUnsupported) << text.substr(0, 120);
    EXPECT_EQ(result.error().text, message) << text.substr(0, 120);
  }
  auto unknown = sanitize_svg(drawing("<lineargradient/>"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ImageError::Kind::kSvgElement);
  EXPECT_EQ(unknown.error().text, "lineargradient");
  EXPECT_TRUE(sanitize_svg(drawing(repeated("<g/>", 4999))));
  EXPECT_TRUE(sanitize_svg(drawing(repeated("<g>", 31) + repeated("</g>", 31))));
}

TEST(SanitizeSvg, KeepsTheDrawingAndDropsTheRest) {
  const std::string input =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- made by hand --><!DOCTYPE svg [<!ENTITY e \"x\">]>"
      R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="urn:x" viewBox="0 0 10 10" onload="go()">)s"
      R"s(<metadata><rdf/></metadata><inkscape:layer><circle/></inkscape:layer>)s"
      R"s(<a href="#x" target="_top"><path onclick="x()" d="M0 0" fill='url(#grad)'/></a>)s"
      R"s(<switch><g requiredExtensions="http://x"><rect/></g><text xml:lang="en">Hi &amp; bye<![CDATA[ a<b ]]></text></switch>)s"
      R"s(<title>T "q"</title><rect title='say "hi"'/></svg>)s";
  auto out = sanitize_svg(input);
  ASSERT_TRUE(out) << out.error().text;
  EXPECT_EQ(*out,
            R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)s"
            R"s(<g><path d="M0 0" fill="url(#grad)"/></g>)s"
            R"s(<g><text xml:lang="en">Hi &amp; bye<![CDATA[ a<b ]]></text></g>)s"
            R"s(<title>T "q"</title><rect title="say &quot;hi&quot;"/></svg>)s");
}

TEST(SanitizeSvg, ReferencesAndEntities) {
  EXPECT_EQ(decode_entity("amp"), "&");
  EXPECT_EQ(decode_entity("#65"), "A");
  EXPECT_EQ(decode_entity("#x41"), "A");
  EXPECT_EQ(decode_entity("#X+41"), "A");
  EXPECT_FALSE(decode_entity("#xD800"));
  EXPECT_FALSE(decode_entity("#x110000"));
  EXPECT_FALSE(decode_entity("nbsp"));
  EXPECT_FALSE(check_entities("a & b"));
  EXPECT_TRUE(check_entities("a &lt; b"));
  EXPECT_EQ(decode_entities("&lt;a&gt; & &bogus;"), "<a> & &bogus;");
  EXPECT_TRUE(check_local_urls("url( '#a' ) url(#b)"));
  EXPECT_FALSE(check_local_urls("url(#a) url(b)"));
  EXPECT_EQ(local_url_refs("URL( \"#Grad\" ) url(#x)"), (std::vector<std::string>{"Grad", "x"}));
  EXPECT_FALSE(check_css("a { -moz-binding: x }"));
  EXPECT_FALSE(check_css("a { background: image-set(#a) }"));
}

}  // namespace
}  // namespace ruk::images::svg
