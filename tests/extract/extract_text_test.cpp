// Choosing a reader by media type, plain text, HTML without a parser, and the one normalisation.
#include <gtest/gtest.h>

#include "ruk/extract/extract_text.hpp"
#include "ruk/extract/html_text.hpp"

namespace ruk::extract {
namespace {

TEST(ExtractText, ChoosesAReaderByTheExactMediaType) {
  struct Case {
    std::string_view type;
    std::string_view bytes;
    Result<std::string, ExtractError> expected;
  };
  const Case cases[] = {
      {"text/markdown", "# Title", std::string("# Title")},
      {"text/csv", "a,b\n1,2", std::string("a,b\n1,2")},
      {"text/plain; charset=utf-8", "x", std::string("x")},  // still text/
      {"application/xml", "<a>b</a>", std::string("<a>b</a>")},
      {"application/x-ipynb+json", R"({"cells":[]})", std::string(R"({"cells":[]})")},
      {"TEXT/HTML", "<p>x</p>", fail(ExtractError::kUnsupported)},
      {"image/png", "\x89PNG", fail(ExtractError::kUnsupported)},
      {"application/json; charset=utf-8", "{}", fail(ExtractError::kUnsupported)},
      {"text/plain", " \t\n \r\n", fail(ExtractError::kEmpty)},
      {"text/html", "<p> </p><br/>", fail(ExtractError::kEmpty)},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_text(c.type, c.bytes), c.expected) << c.type;
  EXPECT_TRUE(has_reader("application/pdf"));
  EXPECT_FALSE(has_reader("application/zip"));
}

TEST(ExtractText, NormalisesWhiteSpacePerLineAndCapsTheLength) {
  EXPECT_EQ(normalise_text("a  b\r\n\n  c\t"), "a b\nc");
  EXPECT_EQ(normalise_text("\u00A0x\u2003y \xFF"), "x y \xEF\xBF\xBD");  // invalid bytes as U+FFFD
  const std::string long_line(250'000, 'a');
  EXPECT_EQ(normalise_text(long_line)->size(), kMaxTextCharacters);
  // The cut never leaves a separator at the end.
  const std::string lines = std::string(199'999, 'b') + "\n" + "cc";
  EXPECT_EQ(*normalise_text(lines), std::string(199'999, 'b'));
}

TEST(HtmlText, DropsTagsScriptsAndStylesAndDecodesSixEntities) {
  struct Case {
    std::string_view html;
    std::string_view text;
  };
  const Case cases[] = {
      {"<p>x</p><p>y</p>", "x y"},
      {"&amp;lt; &euro; &#39;a&apos; &quot;b&quot; c&nbsp;d", "&lt; &euro; 'a' \"b\" c d"},
      {"<script>if (a < b) {}</script>ok", "ok"},
      {"<SCRIPT type=x>a<b</Script>ok", "ok"},
      {"<scripts>x</scripts>ok", "ok"},  // a name that only begins with script
      {"a<style>p{}", "a"},
      {"a < b", "a"},
      {"<!-- c > d -->e", "d -->e"},
  };
  for (const auto& c : cases) EXPECT_EQ(*normalise_text(html_to_text(c.html)), c.text) << c.html;
}

}  // namespace
}  // namespace ruk::extract
