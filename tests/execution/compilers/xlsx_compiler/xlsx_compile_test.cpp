#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "execution/compilers/xlsx_compiler/financial_sheet_fixture.hpp"
#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"
#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"
#include "execution/compilers/xlsx_compiler/worksheet_xml.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using namespace testing;

TEST(XlsxCompile, WorkbookCompilesAndReadsBackExactly) {
  const FinancialSheet sales = sales_sheet();
  FinancialSheet other = sales_sheet("Other");
  other.note.reset();
  auto compiled = compile(sales, {other});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_EQ(compiled->sheet_count, 2u);
  EXPECT_EQ(compiled->formula_count, 12u);  // a legacy row over two columns counts two
  EXPECT_EQ(compiled->formula_results.size(), 12u);
  EXPECT_EQ(compile(sales, {other})->bytes, compiled->bytes);

  auto parts = foundation::office_zip::read_zip(compiled->bytes);
  ASSERT_TRUE(parts.has_value());
  for (const auto& [name, bytes] : *parts) {
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_buffer(bytes.data(), bytes.size())) << name;
  }
  const std::string& sheet = parts->at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"B5\" s=\"8\"><f>SUM(B2:B4)</f><v>1000.25</v></c>"), std::string::npos);
  EXPECT_NE(sheet.find("<mergeCell ref=\"A11:D11\"/>"), std::string::npos);  // row 10 stays empty
  EXPECT_NE(sheet.find("t=\"inlineStr\"><is><t xml:space=\"preserve\">=1+1</t>"), std::string::npos);
  EXPECT_NE(sheet.find("_x005F_x0041_ is literal; a form_x000C_feed."), std::string::npos);
  EXPECT_NE(parts->at("docProps/custom.xml").find("<vt:bool>true</vt:bool>"), std::string::npos);
  EXPECT_NE(parts->at("docProps/core.xml").find("AI-Assisted Business Deliverable"), std::string::npos);

  auto reader = SpreadsheetReader::open(compiled->bytes);
  ASSERT_TRUE(reader.has_value());
  auto contents = reader->sheet(0);
  ASSERT_TRUE(contents.has_value());
  const ValueRange* values = &contents->values;
  EXPECT_EQ(values->at(3, 0)->text, "=1+1");
  EXPECT_EQ(values->at(10, 0)->text, sales.note);
  EXPECT_EQ(values->at(3, 3)->number, 5);

  auto evidence = verify_workbook_semantics(compiled->bytes, sales, {other});
  ASSERT_TRUE(evidence.has_value()) << evidence.error().message;
  EXPECT_EQ((*evidence)["sheetCount"], 2u);
  EXPECT_EQ((*evidence)["sheets"][0]["formulaCount"], 6u);
  EXPECT_EQ((*evidence)["numberFormatsMatched"], true);
  auto expectation = semantic_expectation(sales, {other});
  ASSERT_TRUE(expectation.has_value());
  EXPECT_EQ((*expectation)["sheets"][1]["formulaExpressionsDigest"],
            (*evidence)["sheets"][1]["formulaExpressionsDigest"]);
}

TEST(XlsxCompile, AverageOfLargeNumbersReadsBackBitForBit) {
  FinancialSheet sheet;
  sheet.sheetName = "Average";
  sheet.headers = {number("Value")};
  sheet.rows = {{num(10000000)}, {num(10000001)}, {num(10000001)}};
  sheet.formulas = {legacy("Mean", FinancialFormulaOperation::Average, {"Value"})};
  auto compiled = compile(sheet, {});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  const double expected = compiled->formula_results.front().value;
  const double read = SpreadsheetReader::open(compiled->bytes)->sheet(0)->values.at(4, 0)->number;
  EXPECT_EQ(std::memcmp(&expected, &read, sizeof(double)), 0);
  EXPECT_EQ(expected, 10000000.666666666667);
}

TEST(XlsxCompile, SheetCountBound) {
  FinancialSheet sheet;
  sheet.headers = {plain("A")};
  sheet.rows = {{text("x")}};
  std::vector<FinancialSheet> sheets;
  for (int i = 0; i < 24; ++i) {
    sheet.sheetName = "Sheet " + std::to_string(i + 1);
    sheets.push_back(sheet);
  }
  const FinancialSheet primary = sheets.front();
  std::vector<FinancialSheet> additional(sheets.begin() + 1, sheets.end());
  auto compiled = compile(primary, additional);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_EQ(compiled->sheet_count, 24u);
  additional.push_back(sheet);  // a repeated name: the count check comes first
  EXPECT_EQ(compile(primary, additional).error().message, "financial workbook sheet count is invalid");
}

TEST(XlsxCompile, InvalidSheetsAreRefused) {
  auto with = [](auto change) {
    FinancialSheet sheet = sales_sheet();
    change(sheet);
    return sheet;
  };
  struct Case {
    FinancialSheet sheet;
    std::vector<FinancialSheet> additional;
    std::string message;
  };
  const std::vector<Case> cases = {
      {with([](auto& s) { s.sheetName = std::string(32, 'n'); }), {}, "financial workbook sheet name is invalid"},
      {with([](auto& s) { s.sheetName = "a/b"; }), {}, "financial workbook sheet name is invalid"},
      {with([](auto& s) { s.sheetName = "  "; }), {}, "financial workbook sheet name is invalid"},
      {with([](auto& s) { s.rows.clear(); }), {}, "financial workbook sheet dimensions are invalid"},
      {with([](auto& s) { s.headers[0].label = " "; }), {}, "financial workbook header is invalid"},
      {with([](auto& s) { s.headers[3].label = "Amount"; }), {}, "financial workbook headers must be unique"},
      {with([](auto& s) { s.rows[0].push_back(num(1)); }), {}, "financial workbook row is wider than its headers"},
      {with([](auto& s) { s.rows[0][1] = num(std::numeric_limits<double>::infinity()); }), {},
       "financial workbook number is not finite"},
      {with([](auto& s) { s.rows[0][0] = text(""); }), {}, "financial workbook cell is invalid"},
      {with([](auto& s) { s.formulas[0] = aggregate("total", "", FinancialAggregateFunction::Sum, "Amount", {"r1"}); }),
       {}, "financial workbook formula label is invalid"},
      {with([](auto& s) { s.formulas[2] = legacy("L", FinancialFormulaOperation::Sum, {}); }), {},
       "financial workbook formula columns are invalid"},
      {with([](auto& s) { s.formulas[2] = legacy("L", FinancialFormulaOperation::Sum, {"Item"}); }), {},
       "financial workbook formulas require numeric columns"},
      {with([](auto& s) { s.note = ""; }), {}, "financial workbook note is invalid"},
      {sales_sheet("Sales"), {sales_sheet("sALES")}, "financial workbook sheet names must be unique"},
      {sales_sheet("\xC3\x84rger"), {sales_sheet("\xC3\xA4rger")}, "financial workbook sheet names must be unique"},
      {with([](auto& s) { s.sheetName = "Tab\x01"; }), {},
       "financial workbook sheet name failed: sheet name holds a control character"},
      {with([](auto& s) { s.sheetName = "'Quoted"; }), {},
       "financial workbook sheet name failed: sheet name begins or ends with an apostrophe"},
  };
  for (const Case& c : cases) {
    auto compiled = compile(c.sheet, c.additional);
    ASSERT_FALSE(compiled.has_value()) << c.message;
    EXPECT_EQ(compiled.error().message, c.message);
  }
  // Labels differing only in case are distinct; a name of 31 characters and one with a leading
  // space are written as given.
  FinancialSheet cased = sales_sheet(" " + std::string(30, 'n'));
  cased.headers[0].label = "amount";
  auto compiled = compile(cased, {});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_EQ(SpreadsheetReader::open(compiled->bytes)->sheet_names().front(), cased.sheetName);
}

TEST(XlsxCompile, WorkbookPastThePackageBoundsFails) {
  FinancialSheet sheet;
  sheet.sheetName = "Big";
  for (int c = 0; c < 64; ++c) sheet.headers.push_back(plain("H" + std::to_string(c)));
  const std::vector<FinancialCell> row(64, text(std::string(30, 'x')));
  sheet.rows.assign(5000, row);
  EXPECT_EQ(compile(sheet, {}).error().message,
            "XLSX package creation failed: office package entry is too large");
}

TEST(XlsxCompile, ColumnWidthsFollowHeadersAndData) {
  FinancialSheet sheet = sales_sheet();
  sheet.rows[0][0] = text(std::string(50, 'w'));
  sheet.rows[1][3] = num(-1234.5);
  const std::vector<std::size_t> widths = column_widths(sheet);
  EXPECT_EQ(widths, (std::vector<std::size_t>{36, 10, 10, 10}));
  sheet.rows[1][3] = num(-123456789.5);  // "-123456789.50" is 13 characters
  EXPECT_EQ(column_widths(sheet)[3], 13u);
}

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler
