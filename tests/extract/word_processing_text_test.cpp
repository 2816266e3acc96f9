// Word-processing documents: paragraphs as lines, table rows on one line, breaks and tabs.
#include <gtest/gtest.h>

#include "extract/zip_package.hpp"
#include "ruk/extract/extract_text.hpp"

namespace ruk::extract {
namespace {

constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

std::string document(std::string_view body) {
  return testing::zip_package(
      {{"word/document.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
            std::string(body) + "</w:body></w:document>"}});
}

TEST(WordProcessingText, ParagraphsTablesBreaksAndTabs) {
  struct Case {
    std::string_view body;
    std::string_view text;
  };
  const Case cases[] = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>World</w:t></w:r></w:p>", "Hello\nWorld"},
      {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       "a | b | c"},
      {"<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>", "a b\nc"},
      {R"(<w:p><w:r><w:instrText>PAGE</w:instrText><w:t xml:space="preserve">R&amp;D &#x263A; &nope;</w:t></w:r></w:p>)",
       "R&D \u263A"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_text(kWord, document(c.body)), std::string(c.text)) << c.body;
  EXPECT_EQ(extract_text(kWord, document("<w:p/>")).error(), ExtractError::kEmpty);
}

}  // namespace
}  // namespace ruk::extract
