// The ZIP container's safety limits, reading parts and resolving relationships.
#include <gtest/gtest.h>

#include "extract/zip_package.hpp"
#include "ruk/extract/extract_text.hpp"
#include "ruk/extract/office_package.hpp"

namespace ruk::extract {
namespace {

using testing::Part;
using testing::zip_package;

TEST(OfficePackage, RefusesWhatIsNoArchiveOrTooManyEntries) {
  EXPECT_EQ(DocumentArchive::open("not a zip").error(), ExtractError::kUnreadable);
  const std::string package = zip_package({{"a.xml", "<a/>"}});
  EXPECT_EQ(DocumentArchive::open(package.substr(0, package.size() - 10)).error(), ExtractError::kUnreadable);

  std::vector<Part> parts;
  for (int i = 0; i < 2'000; ++i) parts.push_back({"p" + std::to_string(i), "x"});
  EXPECT_TRUE(DocumentArchive::open(zip_package(parts)));
  parts.push_back({"one-more", "x"});
  EXPECT_EQ(DocumentArchive::open(zip_package(parts)).error(), ExtractError::kTooLarge);
}

TEST(OfficePackage, ReadsPartsWithinTheirLimits) {
  const std::string package = zip_package({
      {"word/document.xml", "<w:document/>"},
      {"bomb.bin", std::string(1'000'000, '\0')},  // far above 100:1 once deflated
      {"Secret.xml", "<a/>", true},
  });
  auto archive = DocumentArchive::open(package);
  ASSERT_TRUE(archive);
  EXPECT_EQ(*archive->read("word/document.xml"), "<w:document/>");
  EXPECT_EQ(*archive->read("Word/document.xml"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(archive->read("bomb.bin").error(), ExtractError::kTooLarge);
  EXPECT_EQ(archive->read("Secret.xml").error(), ExtractError::kUnreadable);
  EXPECT_EQ(archive->bytes_read(), 13u);
}

// 64 MiB in all: many parts each within their own limits still stop there.
TEST(OfficePackage, CountsEveryPartReadTowardsOneTotal) {
  const std::string part(30'000'000, 'a');
  const std::string package =
      zip_package({{"a", part, false, true}, {"b", part, false, true}, {"c", part, false, true}});
  auto archive = DocumentArchive::open(package);
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->read("a"));
  EXPECT_TRUE(archive->read("b"));
  EXPECT_EQ(archive->read("c").error(), ExtractError::kTooLarge);
}

TEST(OfficePackage, ResolvesRelationshipTargets) {
  EXPECT_EQ(resolve_target("ppt/slides/slide1.xml", "../media/image1.png"), "ppt/media/image1.png");
  EXPECT_EQ(resolve_target("ppt/slides/slide1.xml", "/ppt/notes/n.xml"), "ppt/notes/n.xml");
  EXPECT_EQ(resolve_target("xl/workbook.xml", "./worksheets//sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(resolve_target("root.xml", "../../x.xml"), "x.xml");

  const std::string rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://x/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>
  <Relationship Id="rId2" Type="http://x/hyperlink" Target="https://example.com" TargetMode="External"/>
  <Relationship Id="rId3" Type="http://x/notesSlide"/>
  <Relationship Id="rId&amp;4" Type="http://x/relationships/notesSlide" Target="../notesSlides/n1.xml"></Relationship>
</Relationships>)";
  const std::string package = zip_package({{"ppt/_rels/presentation.xml.rels", rels}});
  auto archive = DocumentArchive::open(package);
  ASSERT_TRUE(archive);
  const auto relationships = archive->relationships("ppt/presentation.xml");
  ASSERT_TRUE(relationships);
  EXPECT_EQ(*relationships, (std::vector<PartRelationship>{
                                {"rId1", "http://x/officeDocument/2006/relationships/slide", "ppt/slides/slide1.xml"},
                                {"rId&4", "http://x/relationships/notesSlide", "notesSlides/n1.xml"},
                            }));
  EXPECT_TRUE(relationship_type_is(relationships->at(1).type, "notesSlide"));
  EXPECT_FALSE(relationship_type_is(relationships->at(1).type, "notes"));
  EXPECT_EQ(archive->relationships("ppt/slides/slide1.xml")->size(), 0u);
}

// Hostile packages end their extraction with a kind, never a crash.
TEST(OfficePackage, MalformedPartsAreUnreadable) {
  constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  const std::string bad_xml = zip_package({{"word/document.xml", "<w:document><w:p></w:document>"}});
  EXPECT_EQ(extract_text(kWord, bad_xml).error(), ExtractError::kUnreadable);
  const std::string doctype =
      zip_package({{"word/document.xml", R"(<!DOCTYPE x [<!ENTITY e "boom">]><w:t>&e;</w:t>)"}});
  EXPECT_EQ(extract_text(kWord, doctype).error(), ExtractError::kUnreadable);
  EXPECT_EQ(extract_text(kWord, zip_package({{"other.xml", "<a/>"}})).error(), ExtractError::kUnreadable);
}

}  // namespace
}  // namespace ruk::extract
