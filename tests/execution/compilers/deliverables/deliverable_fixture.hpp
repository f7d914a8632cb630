// The deliverable requests and the registry the deliverable tests share: a fake HOME with its
// Downloads, an effect journal of the test's own, and the two capabilities registered over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "execution/compilers/deliverables/deliverable_capabilities.hpp"
#include "execution/compilers/deliverables/executive_docx_resolution.hpp"
#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "financial_cells.hpp"
#include "home_override.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers::testing {

namespace fs = std::filesystem;
using namespace xlsx_compiler;

// A workbook needing "Column 4", with duplicate headers and a trailing total row, and an
// aggregate, a percentage and a total formula row.
inline FinancialXlsxExportRequest workbook_request() {
  FinancialXlsxExportRequest request;
  request.sheetName = "Plan";
  request.headers = {{"Item", FinancialColumnFormat::Text, true},
                     {"Amount", FinancialColumnFormat::Currency, false},
                     {"amount", FinancialColumnFormat::Number, false}};
  // Four cells in a row: the resolver adds "Column 4".
  request.rows = {{text("Revenue"), number(100), number(1), text("x")},
                  {text("Costs"), number(40), number(2)},
                  {text("Sum"), number(140), number(3)}};
  request.formulas = {
      {TypedFinancialFormulaRow{
          "subtotal", "Sum",
          FinancialCalculation{FinancialCalculation::Aggregate{
              FinancialAggregateFunction::Sum, "amount", {"revenue", "costs"}}}}},
      {TypedFinancialFormulaRow{"tax", "Tax",
                                FinancialCalculation{FinancialCalculation::PercentageOf{
                                    "Amount", "revenue", 10}}}},
      {TypedFinancialFormulaRow{"grand", "Grand total",
                                FinancialCalculation{FinancialCalculation::TotalOf{
                                    "Amount", {"subtotal", "tax"}}}}}};
  return request;
}

// A Markdown Word request: a title, a two-line callout, bullets, a table with an escaped "|" and
// three pages.
inline ExecutiveDocxExportRequest document_request() {
  ExecutiveDocxExportRequest request;
  request.contentMarkdown =
      "# Quarterly Review\n"
      "## Summary\n"
      "> First line\n"
      "> Second line\n"
      "- one\n"
      "- two\n"
      "## Figures\n"
      "| Name | Rule |\n"
      "| --- | --- |\n"
      "| a \\| b | kept |\n"
      "## Next\n"
      "Closing paragraph.\n";
  request.pageCount = 3;
  return request;
}

// A fake HOME with its Downloads for each test; registry() registers both capabilities over a
// journal of the test's own, opening deliverables with `opener`.
class DeliverableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(home_.path() / "Downloads");
    downloads_ = fs::canonical(home_.path() / "Downloads");
    override_.emplace(home_.path().string());
  }

  direct::DirectExecution registry(OfficeOpener opener = nullptr) {
    auto journal = idempotency::DurableEffectJournal::open(
                       idempotency::effect_journal_path(data_.path()))
                       .value();
    auto built =
        direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
            .value();
    EXPECT_TRUE(register_deliverable_compilers(built, std::move(opener)).has_value());
    return built;
  }

  static DeliverableEffectContext context(std::string action = "action-1") {
    return *DeliverableEffectContext::make("turn-1", action, "turn-1/" + action);
  }

  static direct::DirectResult<direct::ExecutionResult> run(const direct::DirectExecution& r,
                                                           const ResolvedDeliverable& resolved) {
    routing::TurnExecutionContext execution_context;
    execution_context.decision = routing::testing::valid_decision();
    return r.execute(routing::testing::valid_snapshot(), execution_context, resolved.second,
                     resolved.first);
  }

  std::size_t download_count() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(downloads_), fs::directory_iterator()));
  }

  test_support::TempDir home_;
  test_support::TempDir data_;
  fs::path downloads_;
  std::optional<HomeOverride> override_;
};

}  // namespace vask::execution::compilers::testing
