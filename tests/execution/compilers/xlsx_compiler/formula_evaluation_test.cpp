#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "execution/compilers/xlsx_compiler/financial_sheet_fixture.hpp"
#include "execution/compilers/xlsx_compiler/financial_text_checks.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using namespace testing;

// Column B "Value" (number) over data rows r1..r3 holding 1, 2, 2, and the given formula rows.
FinancialSheet value_sheet(std::vector<FinancialFormulaRow> formulas,
                           std::vector<std::vector<FinancialCell>> rows = {{text("a"), num(1)},
                                                                          {text("b"), num(2)},
                                                                          {text("c"), num(2)}}) {
  FinancialSheet sheet;
  sheet.sheetName = "S";
  sheet.headers = {plain("Name"), number("Value")};
  sheet.rows = std::move(rows);
  sheet.rowIds = {"r1", "r2", "r3"};
  sheet.rowIds.resize(sheet.rows.size());
  for (std::size_t i = 0; i < sheet.rowIds.size(); ++i) sheet.rowIds[i] = "r" + std::to_string(i + 1);
  sheet.formulas = std::move(formulas);
  return sheet;
}

TEST(FormulaEvaluation, ColumnNames) {
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [index, name] : cases) EXPECT_EQ(excel_column_name(index), name);
}

TEST(FormulaEvaluation, ExpressionsAndValues) {
  constexpr auto kSum = FinancialAggregateFunction::Sum;
  constexpr auto kAverage = FinancialAggregateFunction::Average;
  struct Case {
    std::string what;
    FinancialSheet sheet;
    std::string expression;  // of the last formula cell
    double value;
  };
  const std::vector<Case> cases = {
      {"listed order out of row order", value_sheet({aggregate("t", "T", kSum, "Value", {"r3", "r1", "r2"})}),
       "=SUM(B2:B4)", 5},
      {"gap between rows", value_sheet({aggregate("t", "T", kSum, "Value", {"r1", "r3"})}), "=SUM(B2,B4)", 3},
      {"average rounded to 12 decimals",
       value_sheet({aggregate("t", "T", kAverage, "Value", {"r1", "r2", "r3"})}), "=AVERAGE(B2:B4)",
       1.666666666667},
      {"percentage of a data row",
       value_sheet({percentage_of("p", "P", "Value", "r1", 12.5)}, {{text("a"), num(200)}}), "=B2*12.5%",
       25},
      {"percentage of a formula row, written below it",
       value_sheet({aggregate("t", "T", kSum, "Value", {"r1", "r2", "r3"}),
                    percentage_of("p", "P", "Value", "t", 10)}),
       "=B5*10%", 0.5},
      {"tiny percentage", value_sheet({percentage_of("p", "P", "Value", "r1", 1e-13)}), "=B2*0%", 0},
      {"repeating percentage", value_sheet({percentage_of("p", "P", "Value", "r1", 100.0 / 3)}),
       "=B2*33.333333333333%", 0.333333333333},
      {"total referencing a later row",
       value_sheet({total_of("g", "G", "Value", {"t", "p"}), aggregate("t", "T", kSum, "Value", {"r2"}),
                    percentage_of("p", "P", "Value", "t", 50)}),
       "=B6*50%", 1},
      {"legacy average over all rows",
       value_sheet({legacy("Avg", FinancialFormulaOperation::Average, {"Value"})}), "=AVERAGE(B2:B4)",
       1.666666666667},
      {"largest magnitude", value_sheet({aggregate("t", "T", kSum, "Value", {"r1"})}, {{text("a"), num(1e15)}}),
       "=SUM(B2)", 1e15},
  };
  for (const Case& c : cases) {
    auto cells = resolved_formula_cells(c.sheet);
    ASSERT_TRUE(cells.has_value()) << c.what << ": " << cells.error().message;
    EXPECT_EQ(cells->back().expression, c.expression) << c.what;
    EXPECT_EQ(cells->back().value, c.value) << c.what;
  }
  // A total over formula rows referencing a later one evaluates the later row first.
  auto cells = resolved_formula_cells(cases[7].sheet);
  EXPECT_EQ(cells->front().expression, "=SUM(B6,B7)");
  EXPECT_EQ(cells->front().value, 3);
}

TEST(FormulaEvaluation, RefusalsCarryTheirMessages) {
  constexpr auto kSum = FinancialAggregateFunction::Sum;
  FinancialSheet short_ids = value_sheet({});
  short_ids.rowIds = {"r1", "r2"};
  FinancialSheet repeated_ids = value_sheet({});
  repeated_ids.rowIds = {"r1", "r1", "r3"};
  FinancialSheet bad_id = value_sheet({});
  bad_id.rowIds = {"r1", "2x", "r3"};
  struct Case {
    FinancialSheet sheet;
    std::string message;
  };
  const std::vector<Case> cases = {
      {short_ids, "financial workbook row IDs must match source rows"},
      {bad_id, "financial workbook source row ID is invalid"},
      {repeated_ids, "financial workbook row IDs must be unique"},
      {value_sheet({aggregate("r1", "T", kSum, "Value", {"r1"})}), "financial workbook row IDs must be unique"},
      {value_sheet({aggregate("_t", "T", kSum, "Value", {"r1"})}), "financial workbook formula row ID is invalid"},
      {value_sheet({percentage_of("p", "P", "Value", "r1", 0)}),
       "financial workbook percentage must be above 0 and at most 100"},
      {value_sheet({percentage_of("p", "P", "Value", "r1", 100.000001)}),
       "financial workbook percentage must be above 0 and at most 100"},
      {value_sheet({percentage_of("p", "P", "Value", "r-1", 5)}),
       "financial workbook percentage base row ID is invalid"},
      {value_sheet({total_of("g", "G", "Value", {})}), "financial workbook total row references are invalid"},
      {value_sheet({total_of("g", "G", "Value", {"a", "a"})}),
       "financial workbook total row references must be unique"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1", "r2", "r3", "r1"})}),
       "financial workbook aggregate source rows are invalid"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1", "r1"})}),
       "financial workbook aggregate source rows must be unique"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1"}), aggregate("u", "U", kSum, "Value", {"t"})}),
       "financial workbook aggregate source row is missing"},
      {value_sheet({legacy("L", FinancialFormulaOperation::TotalOf, {"Value"})}),
       "legacy financial formula operation is not supported"},
      {value_sheet({aggregate("t", "T", kSum, "Missing", {"r1"})}), "financial workbook formula column is missing"},
      {value_sheet({aggregate("t", "T", kSum, "Name", {"r1"})}),
       "financial workbook formulas require numeric columns"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1"})}, {{text("a"), text("12")}}),
       "financial workbook formula source value is not numeric"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1"})}, {{text("a")}}),
       "financial workbook formula source value is not numeric"},
      {value_sheet({total_of("g", "G", "Value", {"r1"})}), "financial workbook formula row reference is missing"},
      {value_sheet({total_of("g", "G", "Value", {"g"})}), "financial workbook formulas contain a circular reference"},
      {value_sheet({total_of("g", "G", "Value", {"h"}), total_of("h", "H", "Value", {"g"})}),
       "financial workbook formulas contain a circular reference"},
      {value_sheet({aggregate("t", "T", kSum, "Value", {"r1"})},
                   {{text("a"), num(std::nextafter(1e15, 2e15))}}),
       "financial workbook formula result is out of bounds"},
  };
  for (const Case& c : cases) {
    auto cells = resolved_formula_cells(c.sheet);
    ASSERT_FALSE(cells.has_value()) << c.message;
    EXPECT_EQ(cells.error().message, c.message);
  }
}

TEST(FormulaEvaluation, ResultsAndExpectedCellsOfSheets) {
  const FinancialSheet first = sales_sheet("First");
  FinancialSheet second = value_sheet({legacy("Sum", FinancialFormulaOperation::Sum, {"Value"})});
  auto results = formula_results(first, {second});
  ASSERT_TRUE(results.has_value()) << results.error().message;
  ASSERT_EQ(results->size(), 7u);
  EXPECT_EQ(results->front().sheetName, "First");
  EXPECT_EQ(results->back().sheetName, "S");
  EXPECT_EQ(results->back().cell, "B5");
  EXPECT_EQ(results->back().format, FinancialColumnFormat::Number);
  // The legacy row of the first sheet: Units (D) then Amount (B), both in row 7.
  EXPECT_EQ((*results)[2].cell, "D7");
  EXPECT_EQ((*results)[3].cell, "B7");
  EXPECT_EQ((*results)[3].operation, FinancialFormulaOperation::Average);
  EXPECT_EQ((*results)[4].value, (1200.5 - 300 + 99.75) * 1.125);

  auto expected = expected_formula_cells(first);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(foundation::Json::parse(R"({"rowId":"tax","row":5,"columnIndex":1,"cell":"B6",
                                        "expression":"=B5*12.5%","calculatedValue":125.03125,
                                        "numberFormat":"currency"})"),
            (*expected)[1]);
}

TEST(FormulaEvaluation, NormalizeFormulaTrimsOnceAndDropsOneEquals) {
  EXPECT_EQ(normalize_formula("  =SUM(A1) "), "SUM(A1)");
  EXPECT_EQ(normalize_formula("SUM(A1)"), "SUM(A1)");
  EXPECT_EQ(normalize_formula("= SUM(A1)"), " SUM(A1)");
  EXPECT_EQ(normalize_formula("==A1"), "=A1");
}

TEST(FinancialTextChecks, TextsAndIdentifiers) {
  std::string longest;
  for (int i = 0; i < 32000; ++i) longest += "\xE2\x82\xAC";  // three bytes each
  const std::vector<std::pair<std::string, bool>> texts = {
      {"Revenue", true}, {"  padded  ", true}, {"", false}, {"   ", false},
      {longest, true},   {longest + "x", false}, {std::string("a\0b", 3), false}};
  for (const auto& [value, valid] : texts) {
    EXPECT_EQ(validate_text(value, "cell").has_value(), valid) << value.size();
  }
  EXPECT_EQ(validate_text("", "note").error().message, "financial workbook note is invalid");
  const std::vector<std::pair<std::string, bool>> identifiers = {
      {"a", true},        {"row_1_B", true},  {std::string(128, 'a'), true}, {std::string(129, 'a'), false},
      {"1row", false},    {"_row", false},    {"row-1", false},               {"r\xC3\xA9", false},
      {"", false}};
  for (const auto& [value, valid] : identifiers) {
    EXPECT_EQ(validate_identifier(value, "source row ID").has_value(), valid) << value;
  }
}

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler
