// Spreadsheets: sheets and rows as lines, shared and inline strings, booleans, number formats
// (dates, times, elapsed hours, percentages), formulas and shared formulas, and the limits.
#include <gtest/gtest.h>

#include "extract/zip_package.hpp"
#include "ruk/extract/extract_text.hpp"
#include "ruk/extract/office_readers.hpp"

namespace ruk::extract {
namespace {

using testing::Part;
using testing::zip_package;

constexpr std::string_view kSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// cellXfs in order: 0 plain, 1 date (14), 2 date and time (22), 3 elapsed (46), 4 percent (10),
// then custom codes 5 "0.0%", 6 "[h]:mm", 7 "mm", 8 "[Red]0.00", 9 "\"d\"0", 10 "[h]:mm:ss".
constexpr std::string_view kStyles = R"(<styleSheet xmlns="s"><numFmts>
<numFmt numFmtId="164" formatCode="0.0%"/><numFmt numFmtId="165" formatCode="[h]:mm"/>
<numFmt numFmtId="166" formatCode="mm"/><numFmt numFmtId="167" formatCode="[Red]0.00"/>
<numFmt numFmtId="168" formatCode="&quot;d&quot;0"/><numFmt numFmtId="169" formatCode="[h]:mm:ss"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="22"/><xf numFmtId="46"/><xf numFmtId="+10"/>
<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/><xf numFmtId="168"/><xf numFmtId="169"/></cellXfs>
</styleSheet>)";

constexpr std::string_view kSharedStrings = R"(<sst><si><t>Item</t></si><si><r><t>Co</t></r><r><t>st</t></r></si>
<si><t>漢字</t><rPh><t>かんじ</t></rPh></si><si/></sst>)";

struct Sheet {
  std::string name;
  std::optional<std::string> rows;  // none: listed, but its part is missing
};

std::string workbook(const std::vector<Sheet>& sheets, bool date1904 = false) {
  std::string list;
  std::string rels = R"(<Relationships>
<Relationship Id="rS" Type="http://x/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rT" Type="http://x/relationships/styles" Target="/xl/styles.xml"/>)";
  std::vector<Part> parts = {{"xl/sharedStrings.xml", std::string(kSharedStrings)}, {"xl/styles.xml", std::string(kStyles)}};
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    const std::string target = "worksheets/sheet" + std::to_string(i + 1) + ".xml";
    list += R"(<sheet name=")" + sheets[i].name + R"(" sheetId="1" r:id=")" + id + R"("/>)";
    rels += R"(<Relationship Id=")" + id + R"(" Type="http://x/relationships/worksheet" Target=")" + target + R"("/>)";
    if (sheets[i].rows)
      parts.push_back({"xl/" + target, R"(<worksheet xmlns="s"><sheetData>)" + *sheets[i].rows + "</sheetData></worksheet>"});
  }
  parts.push_back({"xl/workbook.xml", R"(<workbook xmlns:r="r"><workbookPr date1904=")" +
                                          std::string(date1904 ? "1" : "false") + R"("/><sheets>)" + list +
                                          "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return zip_package(parts);
}

std::string text_of(const std::vector<Sheet>& sheets, bool date1904 = false) {
  auto text = extract_text(kSheet, workbook(sheets, date1904));
  return text ? *text : "<" + std::string(extract_error_name(text.error())) + ">";
}

std::string one_sheet(std::string rows, bool date1904 = false) { return text_of({{"S", std::move(rows)}}, date1904); }

// One numeric cell of a style, rendered.
std::string number(std::string_view value, int style, bool date1904 = false) {
  const std::string text =
      one_sheet(R"(<row r="1"><c r="A1" s=")" + std::to_string(style) + R"("><v>)" + std::string(value) + "</v></c></row>",
                date1904);
  return text.substr(std::string_view("Sheet: S\n1: ").size());
}

TEST(SpreadsheetText, LaysOutSheetsAndRows) {
  EXPECT_EQ(one_sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c><c r="C1" t="inlineStr"><is><t>y</t></is></c></row>)"),
            "Sheet: S\n1: x | | y");
  EXPECT_EQ(one_sheet(R"(<row r="2"><c r="B2"><v>b</v></c></row><row r="3"/><row r="7"><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row>)"),
            "Sheet: S\n2: | b\n7: Item | Cost");
  EXPECT_EQ(one_sheet(R"(<row><c r="IV1"><v>kept</v></c><c r="IW1"><v>dropped</v></c></row>)").ends_with("| kept"), true);
  EXPECT_EQ(one_sheet(R"(<row><c t="s"><v>2</v></c><c t="s"><v>9</v></c><c t="s"><v>3</v></c><c t="s"><v>x</v></c></row>)"),
            "Sheet: S\n1: 漢字");
  EXPECT_EQ(one_sheet(R"(<row><c t="b"><v>1</v></c><c t="b"><v> 0 </v></c><c t="b"><v>true</v></c><c t="e"><v>#DIV/0!</v></c></row>)"),
            "Sheet: S\n1: TRUE | FALSE | true | #DIV/0!");
  EXPECT_EQ(one_sheet(R"(<row><c r="A1"/><c><v>after empty</v></c></row>)"), "Sheet: S\n1: | after empty");
  EXPECT_EQ(text_of({{"Gone", std::nullopt}, {"Here", "<row><c><v>1</v></c></row>"}}), "Sheet: Here\n1: 1");
}

TEST(SpreadsheetText, RendersNumbersByTheirFormats) {
  struct Case {
    std::string_view value;
    int style;
    std::string_view text;
    bool date1904 = false;
  };
  const Case cases[] = {
      {"45000", 1, "2023-03-15"}, {"60", 1, "1900-02-29"},   {"61", 1, "1900-03-01"},
      {"1", 1, "1900-01-01"},     {"0", 1, "1899-12-31"},    {"0", 1, "1904-01-01", true},
      {"45000.5", 2, "2023-03-15 12:00"},                    {"1.5", 3, "36:00:00"},
      {"0.125", 4, "12.5%"},      {"1", 4, "100%"},          {"-0.5", 4, "-50%"},
      {"0", 4, "0%"},             {"-1", 1, "-1"},           {"3000000", 1, "3000000"},
      {"abc", 4, "abc"},          {"1.5", 5, "150%"},        {"1.5", 6, "36:00"},
      {"1.5", 7, "1.5"},          {"1.5", 8, "1.5"},         {"1.5", 9, "1.5"},
      {"1.5", 10, "36:00:00"},    {"1.5", 99, "1.5"},        {"1e-3", 4, "0.1%"},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.value, c.style, c.date1904), c.text) << c.value << " style " << c.style;
}

TEST(SpreadsheetText, ShowsFormulasBesideTheirValues) {
  EXPECT_EQ(one_sheet(R"(<row r="1"><c r="A1"><f>1+2</f><v>3</v></c><c r="B1"><f>A1+B1</f></c>)"
                      R"(<c r="C1"><f t="shared" si="0" ref="C1:C2">A1+B1</f><v>5</v></c></row>)"
                      R"(<row r="2"><c r="C2"><f t="shared" si="0"/><v>7</v></c></row>)"),
            "Sheet: S\n1: 3 (=1+2) | (=A1+B1) | 5 (=A1+B1)\n2: | | 7 (=A1+B1 shared from C1)");
}

TEST(SpreadsheetText, StopsAtTheRowAndOutputLimits) {
  std::string rows;
  for (int r = 1; r <= 20'001; ++r) rows += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
  const auto text = spreadsheet_text(workbook({{"S", rows}}));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with("\n20000: 20000\nRows from 20001 on not read\n")) << text->substr(text->size() - 60);

  std::string big;
  for (int r = 1; r <= 900; ++r)
    big += "<row><c t=\"inlineStr\"><is><t>" + testing::varied_letters(1'000, static_cast<std::uint32_t>(r)) +
           "</t></is></c></row>";
  auto raw = spreadsheet_text(workbook({{"Big", big}, {"Next", "<row><c><v>1</v></c></row>"}}));
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->ends_with(" not read\nSheets from Next on not read\n")) << raw->substr(raw->size() - 80);
  EXPECT_NE(raw->find("\nRows after "), std::string::npos);
}

TEST(SpreadsheetText, RefusesAWorkbookWithoutItsMainPart) {
  EXPECT_EQ(extract_text(kSheet, zip_package({{"xl/styles.xml", "<a/>"}})).error(), ExtractError::kUnreadable);
  EXPECT_EQ(extract_text(kSheet, workbook({{"S", "<row><c><v>1</c></row>"}})).error(), ExtractError::kUnreadable);
}

}  // namespace
}  // namespace ruk::extract
