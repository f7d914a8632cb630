#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "execution/compilers/xlsx_compiler/financial_sheet_fixture.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using foundation::office_zip::OfficeParts;
using namespace testing;

struct Edit {
  std::string part;
  std::string from;
  std::string to;
};

std::string edited(const std::string& bytes, const std::vector<Edit>& edits) {
  OfficeParts parts = *foundation::office_zip::read_zip(bytes);
  for (const Edit& edit : edits) {
    std::string& text = parts[edit.part];
    const auto at = text.find(edit.from);
    EXPECT_NE(at, std::string::npos) << edit.from;
    if (at != std::string::npos) text.replace(at, edit.from.size(), edit.to);
  }
  return *foundation::office_zip::write_store_zip(parts);
}

class WorkbookReadBack : public ::testing::Test {
 protected:
  FinancialSheet first = sales_sheet("First");
  FinancialSheet second = sales_sheet("Second");
  FinancialSheet third = sales_sheet("Third");
  std::string bytes = compile(first, {second, third})->bytes;

  std::string message_after(const std::vector<Edit>& edits) {
    auto result = verify_workbook_semantics(edited(bytes, edits), first, {second, third});
    return result ? "passed" : result.error().message;
  }
};

TEST_F(WorkbookReadBack, TamperedWorkbooksFailWithTheirMessages) {
  const std::string sheet = "xl/worksheets/sheet1.xml";
  const std::string kCustomFormats =
      "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"$#,##0.00;[Red]-$#,##0.00\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/></numFmts>";
  struct Case {
    std::vector<Edit> edits;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"xl/workbook.xml", "name=\"Second\"", "name=\"Tmp\""},
        {"xl/workbook.xml", "name=\"Third\"", "name=\"Second\""},
        {"xl/workbook.xml", "name=\"Tmp\"", "name=\"Third\""}},
       "compiled workbook sheet identities did not match"},
      {{{sheet, "<c r=\"D2\" s=\"3\"><v>3</v>", "<c r=\"D2\" s=\"3\"><f>D3</f><v>3</v>"}},
       "compiled workbook contains an unexpected formula"},
      {{{sheet, "<v>1000.25</v>", "<v>1000.25000001</v>"}},
       "compiled workbook calculated value did not match"},
      {{{sheet, "<f>SUM(B2:B4)</f><v>1000.25</v>", "<f>SUM(B2:B4)</f>"}},
       "compiled workbook calculated value is missing"},
      {{{sheet, "<f>SUM(B2:B4)</f>", "<f>SUM( B2:B4)</f>"}},
       "compiled workbook formula expression did not match"},
      {{{"xl/styles.xml", "<xf numFmtId=\"165\" fontId=\"2\"", "<xf numFmtId=\"10\" fontId=\"2\""}},
       "compiled workbook formula number format did not match"},
      {{{sheet, "preserve\">Amount</t>", "preserve\">Amount </t>"}},
       "compiled workbook header did not match"},
      {{{sheet, "<v>1200.5</v>", "<v>1200.50001</v>"}}, "compiled workbook source value did not match"},
      {{{"xl/styles.xml", "<cellXfs count=\"11\">", "<cellXfs count=\"11\"><xf numFmtId=\"x\"/>"}},
       "compiled workbook cell format ID is invalid"},
      {{{"xl/styles.xml", "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/>", "<numFmt numFmtId=\"165\"/>"}},
       "compiled workbook number format code is missing"},
      {{{"xl/styles.xml", "</styleSheet>", ""}}, "compiled workbook styles are invalid: Start-end tags mismatch"},
      {{{sheet, "<c r=\"B5\" s=\"8\">", "<c r=\"B5\">"}},
       "compiled workbook formula number format is missing"},
      // Custom formats declared after cellXfs give no code to the formats before them.
      {{{"xl/styles.xml", kCustomFormats, ""}, {"xl/styles.xml", "</styleSheet>", kCustomFormats + "</styleSheet>"}},
       "compiled workbook formula number format is missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_after(c.edits), c.message) << c.edits.front().to;
  // Small differences pass: a number read back within 1e-9, a number stored as text.
  EXPECT_EQ(message_after({{sheet, "<v>1200.5</v>", "<v>1200.5000000001</v>"}}), "passed");
  EXPECT_EQ(message_after({{sheet, "<c r=\"B2\" s=\"4\"><v>1200.5</v>",
                            "<c r=\"B2\" s=\"4\" t=\"inlineStr\"><is><t>1200.5</t></is>"}}),
            "passed");
}

TEST_F(WorkbookReadBack, CellKindsAreComparedByTheirReading) {
  FinancialSheet sheet;
  sheet.sheetName = "Kinds";
  sheet.headers = {plain("Text"), plain("Flag"), plain("Blank")};
  sheet.rows = {{text("12"), flag(true), empty()}};
  const std::string kinds = compile(sheet, {})->bytes;
  const std::string part = "xl/worksheets/sheet1.xml";
  auto check = [&](const std::vector<Edit>& edits) {
    auto result = verify_workbook_semantics(edited(kinds, edits), sheet, {});
    return result ? std::string("passed") : result.error().message;
  };
  const std::string text_cell = "<c r=\"A2\" s=\"2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">12</t></is></c>";
  EXPECT_EQ(check({{part, text_cell, "<c r=\"A2\" s=\"2\"><v>12</v></c>"}}), "passed");
  EXPECT_EQ(check({{part, "t=\"b\"><v>1</v>", "><v>1</v>"}}), "compiled workbook source value did not match");
  EXPECT_EQ(check({{part, "<c r=\"C2\" s=\"2\"/>", ""}}), "passed");
  EXPECT_EQ(check({{part, "<c r=\"C2\" s=\"2\"/>", "<c r=\"C2\" t=\"inlineStr\"><is><t>x</t></is></c>"}}),
            "compiled workbook source value did not match");
}

TEST_F(WorkbookReadBack, QuickCheckCountsSheetsAndFormulas) {
  EXPECT_TRUE(verify_workbook(bytes, 3, 18).has_value());
  EXPECT_EQ(verify_workbook(bytes, 2, 18).error().message, "compiled workbook sheet count did not match");
  EXPECT_EQ(verify_workbook(bytes, 3, 17).error().message, "compiled workbook formula count did not match");
  EXPECT_EQ(verify_workbook("junk", 3, 18).error().message,
            "compiled workbook could not be reopened: office package end record is missing");
  const std::string blank_formula =
      edited(bytes, {{"xl/worksheets/sheet1.xml", "<c r=\"D2\" s=\"3\"><v>3</v>",
                      "<c r=\"D2\" s=\"3\"><f> </f><v>3</v>"}});
  EXPECT_TRUE(verify_workbook(blank_formula, 3, 18).has_value());
}

TEST(WorkbookExpectation, SourceRowsDigestIsOverTheRowsCompactJson) {
  // Expected: SHA-256 of the compact JSON text below, computed with sha256sum:
  // [["a\"b\\c\u0001é",1.0,true,null],[],[0.00001,-0.0,1e+21,false,null,1234.5]]
  FinancialSheet sheet;
  sheet.sheetName = "Rows";
  sheet.headers = {plain("A"), plain("B"), plain("C"), plain("D"), plain("E"), plain("F")};
  sheet.rows = {{text("a\"b\\c\x01é"), num(1.0), flag(true), empty()},
                {},
                {num(0.00001), num(-0.0), num(1e21), flag(false),
                 num(std::numeric_limits<double>::quiet_NaN()), num(1234.5)}};
  auto expectation = semantic_expectation(sheet, {});
  ASSERT_TRUE(expectation.has_value()) << expectation.error().message;
  EXPECT_EQ((*expectation)["sheets"][0]["sourceRowsDigest"],
            "606f7a7c410f1ad2c1bb4ebf5569d360931cb008dce27e6d4da0468bc0a77978");
}

TEST(WorkbookStyles, FormulaCellsAreStyledByTheirStyleIndex) {
  // A1 has no style attribute and uses style 0; style 1 has no code.
  const std::string worksheet =
      "<worksheet><sheetData><row><c r=\"A1\"/><c r=\"B1\" s=\"1\"/></row></sheetData></worksheet>";
  const OfficeParts parts{{"xl/worksheets/sheet1.xml", worksheet}};
  const CellFormats formats{std::string("#,##0.00"), std::nullopt};
  auto expected = [](const char* cell, const char* format) {
    foundation::Json list = foundation::Json::array();
    list.push_back({{"cell", cell}, {"numberFormat", format}});
    return list;
  };
  EXPECT_TRUE(verify_formula_number_formats(parts, 0, expected("A1", "number"), formats));
  EXPECT_EQ(verify_formula_number_formats(parts, 0, expected("B1", "percentage"), formats).error().message,
            "compiled workbook formula number format is missing");
  EXPECT_EQ(verify_formula_number_formats(parts, 0, expected("A1", "text"), formats).error().message,
            "formula expectation number format is invalid");
  EXPECT_EQ(verify_formula_number_formats(parts, 1, expected("A1", "number"), formats).error().message,
            "compiled workbook worksheet XML is missing");
}

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler
