// Short builders of financial sheets for the workbook tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"

namespace vask::execution::compilers::xlsx_compiler::testing {

inline FinancialHeader plain(std::string label) { return {std::move(label), FinancialColumnFormat::Text, true}; }
inline FinancialHeader number(std::string label) { return {std::move(label), FinancialColumnFormat::Number, false}; }
inline FinancialHeader currency(std::string label) { return {std::move(label), FinancialColumnFormat::Currency, false}; }
inline FinancialHeader percentage(std::string label) { return {std::move(label), FinancialColumnFormat::Percentage, false}; }

inline FinancialCell text(std::string value) { return {std::move(value)}; }
inline FinancialCell num(double value) { return {value}; }
inline FinancialCell flag(bool value) { return {value}; }
inline FinancialCell empty() { return {std::monostate{}}; }

inline FinancialFormulaRow aggregate(std::string id, std::string label, FinancialAggregateFunction function,
                                     std::string column, std::vector<std::string> rows) {
  return {TypedFinancialFormulaRow{std::move(id), std::move(label),
                                   {FinancialCalculation::Aggregate{function, std::move(column), std::move(rows)}}}};
}
inline FinancialFormulaRow percentage_of(std::string id, std::string label, std::string column,
                                         std::string base, double percent) {
  return {TypedFinancialFormulaRow{std::move(id), std::move(label),
                                   {FinancialCalculation::PercentageOf{std::move(column), std::move(base), percent}}}};
}
inline FinancialFormulaRow total_of(std::string id, std::string label, std::string column,
                                    std::vector<std::string> rows) {
  return {TypedFinancialFormulaRow{std::move(id), std::move(label),
                                   {FinancialCalculation::TotalOf{std::move(column), std::move(rows)}}}};
}
inline FinancialFormulaRow legacy(std::string label, FinancialFormulaOperation operation,
                                  std::vector<std::string> columns) {
  return {LegacyFinancialFormulaRow{std::move(label), operation, std::move(columns)}};
}

// Item (text), Amount (currency), Share (percentage), Units (number); three data rows r1..r3 and
// five formula rows: a sum, a percentage of it, a legacy average over Units and Amount, a total
// of the first two, and a sum of shares.
inline FinancialSheet sales_sheet(std::string name = "Sales") {
  FinancialSheet sheet;
  sheet.sheetName = std::move(name);
  sheet.headers = {plain("Item"), currency("Amount"), percentage("Share"), number("Units")};
  sheet.rows = {{text("North"), num(1200.5), num(0.25), num(3)},
                {text("South & <East>"), num(-300), num(0.125), num(4)},
                {text("=1+1"), num(99.75), num(0.5), num(5)}};
  sheet.rowIds = {"r1", "r2", "r3"};
  sheet.formulas = {aggregate("total", "Total", FinancialAggregateFunction::Sum, "Amount", {"r1", "r2", "r3"}),
                    percentage_of("tax", "Tax", "Amount", "total", 12.5),
                    legacy("Average", FinancialFormulaOperation::Average, {"Units", "Amount"}),
                    total_of("grand", "Grand total", "Amount", {"total", "tax"}),
                    aggregate("shares", "Shares", FinancialAggregateFunction::Sum, "Share", {"r1", "r2"})};
  sheet.note = "Figures in USD; _x0041_ is literal; a form\x0C" "feed.";
  return sheet;
}

}  // namespace vask::execution::compilers::xlsx_compiler::testing
