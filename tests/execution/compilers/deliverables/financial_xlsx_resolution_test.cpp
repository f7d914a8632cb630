#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "execution/compilers/deliverable_requests/canonical_xlsx_identifier.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "financial_cells.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;
using namespace xlsx_compiler;
using namespace compilers::testing;
using Row = std::vector<FinancialCell>;

FinancialHeader plain(std::string label) { return {std::move(label), FinancialColumnFormat::Text, true}; }
FinancialHeader formatted(std::string label, FinancialColumnFormat format) {
  return {std::move(label), format, false};
}
FinancialFormulaRow legacy_sum(std::string label, std::vector<std::string> columns) {
  return {LegacyFinancialFormulaRow{std::move(label), FinancialFormulaOperation::Sum,
                                    std::move(columns)}};
}
FinancialFormulaRow typed_total(std::string id, std::string column) {
  return {TypedFinancialFormulaRow{
      std::move(id), "Total",
      FinancialCalculation{FinancialCalculation::TotalOf{std::move(column), {"a"}}}}};
}

std::vector<std::string> labels(const std::vector<FinancialHeader>& headers) {
  std::vector<std::string> out;
  for (const FinancialHeader& header : headers) out.push_back(header.label);
  return out;
}

TEST(FinancialGrid, MissingAndRepeatedHeadersNeverRepeatALabel) {
  struct Case {
    std::vector<FinancialHeader> headers;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{plain("Name"), plain("Value")}, {"Name", "Value", "Column 3", "Column 4"}},
      {{plain("Revenue"), plain("revenue"), plain(" REVENUE"), plain("x")},
       {"Revenue", "revenue 2", "REVENUE 3", "x"}},
      {{plain("A"), plain("a"), plain("a 2"), plain("x")}, {"A", "a 3", "a 2", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<FinancialHeader> headers = c.headers;
    std::vector<Row> rows{{text("r"), number(1), number(2), number(3)}};
    std::vector<std::string> ids;
    std::vector<FinancialFormulaRow> formulas;
    ASSERT_TRUE(normalize_financial_grid(headers, rows, ids, formulas).has_value());
    EXPECT_EQ(labels(headers), c.expected);
    EXPECT_EQ(rows[0].size(), 4u);
  }
}

TEST(FinancialGrid, MadeUpRowIdentitiesAreUnique) {
  std::vector<FinancialHeader> headers{plain("Item")};
  std::vector<Row> rows{{text("Revenue")}, {text("Costs")},  {text("Revenue")},
                        {number(42)},      {empty()},        {text("Source Row 2")},
                        {text(std::string(140, 'x'))}, {text(std::string(140, 'x'))}};
  std::vector<std::string> ids;
  std::vector<FinancialFormulaRow> formulas;
  ASSERT_TRUE(normalize_financial_grid(headers, rows, ids, formulas).has_value());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
            (std::vector<std::string>{"revenue", "costs", "revenue_2", "source_row_4",
                                      "source_row_5"}));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (const std::string& id : ids) {
    EXPECT_LE(id.size(), 128u);
    EXPECT_NE(id.back(), '_');
  }
}

TEST(FinancialGrid, Refusals) {
  struct Case {
    std::string name;
    std::vector<FinancialHeader> headers;
    std::vector<std::string> ids;
    std::vector<FinancialFormulaRow> formulas;
    std::string error;
  };
  const FinancialHeader revenue = formatted("Revenue", FinancialColumnFormat::Currency);
  const Case cases[] = {
      {"65 columns", std::vector<FinancialHeader>(65, plain("h")), {}, {},
       "financial workbook sheet dimensions are invalid"},
      {"ids collapse", {revenue}, {" Gross Margin ", "gross-margin"}, {},
       "financial workbook row IDs must be unique"},
      {"id of punctuation", {revenue}, {"a", "!!!"}, {}, "financial workbook row IDs must be unique"},
      {"three ids for two rows", {revenue}, {"a", "b", "c"}, {},
       "financial workbook row IDs must match source rows"},
      {"plain column", {plain("Revenue")}, {}, {typed_total("t", " revenue ")},
       "financial workbook formulas require numeric columns"},
      {"unknown column", {revenue}, {}, {typed_total("t", "Costs")},
       "financial workbook formula column is missing"},
      {"row id of signs", {revenue}, {}, {typed_total("%%", "Revenue")},
       "financial workbook formula row ID is invalid"},
  };
  for (const Case& c : cases) {
    std::vector<FinancialHeader> headers = c.headers;
    std::vector<Row> rows{{number(1)}, {number(2)}};
    std::vector<std::string> ids = c.ids;
    std::vector<FinancialFormulaRow> formulas = c.formulas;
    auto normalized = normalize_financial_grid(headers, rows, ids, formulas);
    ASSERT_FALSE(normalized.has_value()) << c.name;
    EXPECT_EQ(normalized.error(), c.error) << c.name;
  }
}

TEST(FinancialGrid, FormulaColumnsAreResolvedAndLegacyRowsPruned) {
  std::vector<FinancialHeader> headers{plain("Item"),
                                       formatted("Revenue", FinancialColumnFormat::Currency),
                                       formatted("Notes", FinancialColumnFormat::Text)};
  std::vector<Row> rows{{text("A"), number(10), text("n")}};
  std::vector<std::string> ids;
  std::vector<FinancialFormulaRow> formulas{
      typed_total("Grand Total", " revenue "),
      legacy_sum("Sum", {"revenue", "Notes", "Unknown", "Revenue"}),
      legacy_sum("Gone", {"Notes", "Unknown"})};
  ASSERT_TRUE(normalize_financial_grid(headers, rows, ids, formulas).has_value());
  ASSERT_EQ(formulas.size(), 2u);
  const auto& typed = std::get<TypedFinancialFormulaRow>(formulas[0].row);
  EXPECT_EQ(typed.rowId, "grand_total");
  EXPECT_EQ(std::get<FinancialCalculation::TotalOf>(typed.calculation.alternative).column,
            "Revenue");
  EXPECT_EQ(std::get<LegacyFinancialFormulaRow>(formulas[1].row).columns,
            std::vector<std::string>{"Revenue"});
}

TEST(FinancialGrid, TrailingMaterializedTotals) {
  const std::vector<FinancialHeader> headers{
      plain("Item"), formatted("Value", FinancialColumnFormat::Number)};
  const std::vector<FinancialFormulaRow> sum{legacy_sum("Sum", {"Value"})};
  struct Case {
    std::string name;
    std::vector<Row> rows;
    std::vector<FinancialFormulaRow> formulas;
    std::size_t remaining;
  };
  const Case cases[] = {
      {"value equals the sum", {{text("A"), number(10)}, {text("B"), number(20)}, {text("Total"), number(30)}}, sum, 2},
      {"value differs", {{text("A"), number(10)}, {text("B"), number(20)}, {text("Total"), number(31)}}, sum, 3},
      {"label matches", {{text("A"), number(10)}, {text("total"), number(99)}},
       {legacy_sum("TOTAL ", {"Value"})}, 1},
      {"no more than formula rows",
       {{text("A"), number(1)}, {text("Sum"), number(1)}, {text("Sum"), number(1)}, {text("Sum"), number(1)}},
       {legacy_sum("Sum", {"Value"}), legacy_sum("sum", {"Value"})}, 2},
  };
  for (const Case& c : cases) {
    std::vector<Row> rows = c.rows;
    std::vector<std::string> ids(rows.size(), "x");
    remove_trailing_materialized_formula_rows(headers, rows, ids, c.formulas);
    EXPECT_EQ(rows.size(), c.remaining) << c.name;
    EXPECT_EQ(ids.size(), c.remaining) << c.name;
  }
}

TEST(FinancialXlsxResolution, ResolvesIntoTheFolderAndRefusesExistingTargets) {
  test_support::TempDir root;
  FinancialXlsxExportRequest request;
  request.destinationRoot = root.path().string();
  request.sheetName = "  ";
  request.headers = {plain("Name"), formatted("Value", FinancialColumnFormat::Currency)};
  request.rows = {{text("A"), number(1), number(5)}, {text("Total"), number(1)}};
  request.formulas = {legacy_sum("Total", {"value"})};
  const auto context = [] { return *DeliverableEffectContext::make("t", "a", "k"); };
  auto resolved = resolve_financial_xlsx(context(), request);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  auto arguments =
      std::get<ResolvedFinancialXlsx>(*read_resolved_deliverable(resolved->first.value));
  EXPECT_EQ(arguments.primary_sheet.sheetName, "Summary");
  EXPECT_EQ(labels(arguments.primary_sheet.headers),
            (std::vector<std::string>{"Name", "Value", "Column 3"}));
  EXPECT_EQ(arguments.primary_sheet.rows.size(), 1u);
  EXPECT_EQ(arguments.destination_path, (fs::canonical(root.path()) / "Summary.xlsx").string());
  EXPECT_EQ(resolved->first.capability_id, "deliverables.export_financial_xlsx");

  std::ofstream(root.path() / "Summary.xlsx") << "keep";
  EXPECT_EQ(resolve_financial_xlsx(context(), request).error(), "target already exists");
  request.outputFilename = "x.doc";
  EXPECT_EQ(resolve_financial_xlsx(context(), request).error(),
            "deliverable output filename is invalid");
  request.rows.clear();
  EXPECT_EQ(resolve_financial_xlsx(context(), request).error(),
            "financial workbook requires nonempty headers and rows");
}

TEST(CanonicalIdentifier, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {" Net Revenue (EUR) ", "net_revenue_eur"}, {"2024 Total", "row_2024_total"},
      {"\u00dcberschuss", "berschuss"}, {"--", ""}, {"Q3 2024", "q3_2024"}, {"a__b", "a_b"},
      {"_x_", "x"}, {"7", "row_7"}};
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(canonical_xlsx_identifier(input), expected) << input;
  }
}

}  // namespace
}  // namespace vask::execution::compilers
