#include "ruk/core/agent/page_decoding.hpp"

#include <gtest/gtest.h>

#include "ruk/core/agent/web_encoding.hpp"

namespace ruk::agent {
namespace {

constexpr std::string_view kUrl = "https://example.com/news/today";

std::string text_of(std::string_view content_type, std::string_view body, std::string url = std::string(kUrl)) {
  auto page = decode_page(std::move(url), content_type, body);
  if (!page) return page.error().kind == PageDecodeError::Kind::kUnreadable ? "<unreadable>"
                                                                           : "<unsupported " + page.error().media_type + ">";
  return page->text;
}

// Each source of the encoding in its order of precedence: the wrong choice garbles the text.
TEST(DecodePage, ChoosesTheEncoding) {
  const std::string tail_meta = std::string(1100, ' ') + "<meta charset=\"euc-kr\">";
  struct Case {
    std::string content_type;
    std::string body;
    std::string text;
  } const cases[] = {
      // A quoted header label wins over the meta tag; ISO-8859-1 reads as windows-1252.
      {"text/plain; charset=\"ISO-8859-1\"", "<meta charset=utf-8>\x80", "<meta charset=utf-8>\xE2\x82\xAC"},
      // Only "charset=" in lower case is the parameter: the meta tag decides.
      {"text/plain; Charset=Shift_JIS", "<meta charset='windows-1251'>\xC0", "<meta charset='windows-1251'>\xD0\x90"},
      // An unknown header label means UTF-8, and the meta tag is not consulted.
      {"text/plain;charset=bogus", "<meta charset=windows-1251>\xC0", "<meta charset=windows-1251>\xEF\xBF\xBD"},
      // A byte-order mark overrides the header.
      {"text/plain; charset=utf-8", std::string("\xFE\xFF\x00h\x00i", 6), "hi"},
      {"text/plain", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"text/plain; charset=windows-1252", "\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
      // A meta tag beyond the first 1024 bytes is not seen.
      {"text/plain", tail_meta + "\xB0\xA1", tail_meta + "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"application/json", "{\"a\":\"\xE9\"}", "{\"a\":\"\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    std::string expected(c.text);
    while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);
    EXPECT_EQ(text_of(c.content_type, c.body), expected) << c.content_type;
  }
}

TEST(WebEncoding, LooksUpLabelsAsBrowsersDo) {
  struct Case {
    std::string_view label;
    std::string_view name;  // empty: unknown
  } const cases[] = {{" Latin1\t", "windows-1252"}, {"US-ASCII", "windows-1252"}, {"utf-16", "UTF-16LE"},
                     {"x-sjis", "Shift_JIS"},     {"gb2312", "GBK"},             {"iso-2022-kr", "replacement"},
                     {"utf8", "UTF-8"},           {"latin-1", ""},               {"", ""}};
  for (const auto& c : cases) {
    const auto encoding = encoding_for_label(c.label);
    EXPECT_EQ(encoding ? encoding->name : "", c.name) << c.label;
  }
  EXPECT_EQ(decode_web_text("\xB0\xA1", *encoding_for_label("euc-kr")), "\xEA\xB0\x80");
  EXPECT_EQ(decode_web_text("abc", *encoding_for_label("iso-2022-kr")), "\xEF\xBF\xBD");
}

TEST(DecodePage, MediaTypes) {
  EXPECT_EQ(text_of("application/pdf", "%PDF-1.4"), "<unsupported application/pdf>");
  EXPECT_EQ(text_of("Text/HTML; charset=utf-8", "<p>x</p>"), "<unsupported Text/HTML>");
  EXPECT_EQ(text_of("", "x"), "<unsupported >");
  for (const auto* type : {"text/plain", "text/markdown", "text/csv", "text/xml", "application/xml", "application/json"})
    EXPECT_EQ(text_of(type, "  <b>kept</b>\n"), "<b>kept</b>") << type;
  EXPECT_EQ(text_of("text/plain", " \n\t "), "<unreadable>");
  EXPECT_EQ(text_of("text/html", "<html><body><script>var a = 1;</script></body></html>"), "<unreadable>");
  EXPECT_EQ(text_of("text/html", ""), "<unreadable>");
}

// Characters, not bytes, are counted and cut; a cut never splits a UTF-8 sequence.
TEST(DecodePage, KeepsAtMostSixtyThousandCharacters) {
  std::string long_text;
  for (int i = 0; i < 70'000; ++i) long_text += "\xC3\xA9";
  auto page = decode_page(std::string(kUrl), "application/json", long_text);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->text.size(), 120'000U);
  EXPECT_EQ(page->omitted_chars, 10'000U);
  EXPECT_EQ(page->url, kUrl);
  page = decode_page(std::string(kUrl), "application/json", long_text.substr(0, 120'000));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->text.size(), 120'000U);
  EXPECT_EQ(page->omitted_chars, 0U);
}

// Small pages hold no article: the plain conversion reads them.
TEST(DecodePage, PlainConversionOfPagesWithoutAnArticle) {
  struct Case {
    std::string html;
    std::string title;
    std::string text;
  } const cases[] = {
      {"<p>a</p><p>b</p>", "", "a\nb"},
      {"<P>a</P><P>b</P>", "", "ab"},  // only lower-case closing tags break lines
      {"<p>a &amp;lt; b</p>", "", "a &lt; b"},
      {"<title>A &amp; B</title><p>x</p>", "A & B", "A & Bx"},
      {"<TITLE>\n T \n</TITLE><style>p{}</style><!-- note --><svg><text>s</text></svg><p>x  \t y</p>", "T", "T\nx y"},
      {"<div>one<br>two</div><ul><li>three</li></ul>", "", "one\ntwo\nthree"},
      {"<p>1 > 0</p><p>but <unclosed", "", "1 > 0\nbut"},
  };
  for (const auto& c : cases) {
    for (const std::string& url : {std::string(kUrl), std::string("example.com/page")}) {
      auto page = decode_page(url, "text/html", c.html);
      ASSERT_TRUE(page) << c.html;
      EXPECT_EQ(page->title, c.title) << c.html;
      EXPECT_EQ(page->text, c.text) << c.html;
    }
  }
}

TEST(StripTags, DropsTagsAndReplacesEachEntityOnce) {
  struct Case {
    std::string_view in;
    std::string_view out;
  } const cases[] = {{" <b>bold</b> text ", "bold text"},   {"a > b", "a > b"},
                     {"keep <never closed", "keep"},        {"&lt;&gt;&quot;&#39;&#x27;&amp;", "<>\"''&"},
                     {"&amp;gt;", "&gt;"},                  {"x&nbsp;y &copy;", "x y &copy;"}};
  for (const auto& c : cases) EXPECT_EQ(strip_tags(c.in), c.out) << c.in;
}

std::string paragraph(std::string_view words) {
  std::string p;
  for (int i = 0; i < 6; ++i) p += std::string(words) + ", and more about it. ";
  return "<p>" + p + "</p>";
}

// A page with prose reads as the Markdown of its article, without the page's furniture.
TEST(DecodePage, ReadsTheArticleAsMarkdown) {
  const std::string html =
      "<html><head><title> The  Story </title></head><body>"
      "<nav><a href='/'>Home</a> <a href='/about'>About</a></nav>"
      "<div class='sidebar'>Subscribe to our newsletter</div>"
      "<article><h2>Beginning</h2>" +
      paragraph("The river rose in the spring") + paragraph("Boats were tied to the old willow") +
      "<p>See <a href='../archive/1'>the archive</a> and <strong>more</strong>.</p>" +
      paragraph("By summer the water had gone") + "<ul><li>first</li><li>second</li></ul></article>"
      "<footer>Copyright</footer></body></html>";
  auto page = decode_page(std::string(kUrl), "text/html; charset=utf-8", html);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "The Story");
  EXPECT_NE(page->text.find("## Beginning\n\nThe river rose"), std::string::npos) << page->text;
  EXPECT_NE(page->text.find("[the archive](https://example.com/archive/1)"), std::string::npos) << page->text;
  EXPECT_NE(page->text.find("**more**"), std::string::npos);
  EXPECT_NE(page->text.find("- first\n- second"), std::string::npos) << page->text;
  for (const char* furniture : {"Home", "newsletter", "Copyright"})
    EXPECT_EQ(page->text.find(furniture), std::string::npos) << furniture;
}

// A page nested as deep as five mebibytes allow neither overflows the stack nor fails.
TEST(DecodePage, DeeplyNestedPageDecodes) {
  std::string html;
  for (int i = 0; i < 5 * 1024 * 1024 / 6; ++i) html += "<div>x";
  auto page = decode_page(std::string(kUrl), "text/html", html);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->text.starts_with("x"));
}

}  // namespace
}  // namespace ruk::agent
