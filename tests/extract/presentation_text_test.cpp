// Presentations: slides in the presentation's order (or by number), placeholders left out,
// notes with body text, and the output limit.
#include <gtest/gtest.h>

#include "extract/zip_package.hpp"
#include "ruk/extract/extract_text.hpp"
#include "ruk/extract/office_readers.hpp"

namespace ruk::extract {
namespace {

using testing::Part;
using testing::zip_package;

constexpr std::string_view kPresentation =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";

std::string shape(std::string_view text, std::string_view placeholder = {}) {
  std::string ph = placeholder.empty() ? "" : "<p:nvSpPr><p:nvPr><p:ph type=\"" + std::string(placeholder) + "\"/></p:nvPr></p:nvSpPr>";
  return "<p:sp>" + ph + "<p:txBody><a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string slide(std::string_view shapes) {
  return R"(<p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree>)" + std::string(shapes) + "</p:spTree></p:cSld></p:sld>";
}

std::string presentation_part(int slides) {
  std::string ids;
  for (int i = 1; i <= slides; ++i) ids += R"(<p:sldId id="25)" + std::to_string(i) + R"(" r:id="rId)" + std::to_string(i) + R"("/>)";
  return R"(<p:presentation xmlns:p="p" xmlns:r="r"><p:sldIdLst>)" + ids + "</p:sldIdLst></p:presentation>";
}

std::string relationships(const std::vector<std::pair<std::string, std::string>>& targets, std::string_view type) {
  std::string out = "<Relationships>";
  for (const auto& [id, target] : targets)
    out += R"(<Relationship Id=")" + id + R"(" Type="http://x/relationships/)" + std::string(type) + R"(" Target=")" +
           target + R"("/>)";
  return out + "</Relationships>";
}

TEST(PresentationText, ReadsSlidesInThePresentationsOrderWithNotes) {
  const std::string package = zip_package({
      {"ppt/presentation.xml", presentation_part(3)},
      {"ppt/_rels/presentation.xml.rels",
       relationships({{"rId1", "slides/zeta.xml"}, {"rId2", "slides/alpha.xml"}, {"rId3", "slides/mid.xml"}}, "slide")},
      {"ppt/slides/zeta.xml", slide(shape("First", "title") + shape("footer text", "ftr") + shape("7", "sldNum"))},
      {"ppt/slides/alpha.xml", slide(shape("Second"))},
      {"ppt/slides/mid.xml", slide(shape("Third", "body"))},
      {"ppt/slides/_rels/zeta.xml.rels", relationships({{"rId9", "../notesSlides/n1.xml"}}, "notesSlide")},
      {"ppt/notesSlides/n1.xml", slide(shape("Speak slowly", "body") + shape("1", "sldNum"))},
      {"ppt/slides/_rels/alpha.xml.rels", relationships({{"rId9", "../notesSlides/n2.xml"}}, "notesSlide")},
      {"ppt/notesSlides/n2.xml", slide(shape("2", "sldNum"))},
  });
  EXPECT_EQ(extract_text(kPresentation, package),
            std::string("Slide 1\nFirst\nNotes:\nSpeak slowly\nSlide 2\nSecond\nSlide 3\nThird"));
}

TEST(PresentationText, WithoutAPresentationPartSlidesGoByNumber) {
  const std::string package = zip_package({
      {"ppt/slides/slide10.xml", slide(shape("ten"))},
      {"ppt/slides/slide2.xml", slide(shape("two"))},
      {"ppt/slides/slideA.xml", slide(shape("never"))},
  });
  EXPECT_EQ(extract_text(kPresentation, package), std::string("Slide 1\ntwo\nSlide 2\nten"));
}

TEST(PresentationText, TablesInSlidesAndTheOutputLimit) {
  const std::string table = R"(<p:graphicFrame><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>a</a:t></a:r></a:p></a:txBody></a:tc>)"
                            R"(<a:tc><a:txBody><a:p><a:r><a:t>b</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></p:graphicFrame>)";
  std::vector<Part> parts = {{"ppt/slides/slide1.xml", slide(table)}};
  const std::string big = testing::varied_letters(300'000);
  for (int i = 2; i <= 5; ++i) parts.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml", slide(shape(big))});
  const auto text = presentation_text(zip_package(parts));
  ASSERT_TRUE(text);
  EXPECT_TRUE(normalise_text(*text)->starts_with("Slide 1\na | b\nSlide 2\n"));
  EXPECT_TRUE(text->ends_with("\nSlides from 5 on not read\n"));
}

}  // namespace
}  // namespace ruk::extract
