// The Word document and the workbook the deliverable capabilities write into the user's Downloads,
// opened by LibreOffice: every text of the request is read, the page breaks give their pages, and
// each formula cell recalculates to the result the receipt reports.
#include <gtest/gtest.h>
#include <poppler-document.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "execution/compilers/deliverables/deliverable_fixture.hpp"
#include "support/office_consumer.hpp"

namespace vask::execution::compilers::testing {
namespace {

using foundation::Json;
using test_support::convert_with_office;
using test_support::parse_csv;
using test_support::read_file;

using DeliverableOfficeConsumer = DeliverableFixture;

TEST_F(DeliverableOfficeConsumer, TheWrittenWordDocumentAndWorkbookOpenAsWritten) {
  const direct::DirectExecution r = registry();
  auto document = resolve_executive_docx_with_diagnostics(context("action-1"), document_request());
  ASSERT_TRUE(document.has_value()) << document.error().debug_rendering();
  auto workbook = resolve_financial_xlsx(context("action-2"), workbook_request());
  ASSERT_TRUE(workbook.has_value()) << workbook.error();
  auto written_document = run(r, *document);
  auto written_workbook = run(r, *workbook);
  ASSERT_TRUE(written_document && written_workbook);
  ASSERT_EQ(written_document->receipt.status, receipts::NativeReceiptStatus::success);
  ASSERT_EQ(written_workbook->receipt.status, receipts::NativeReceiptStatus::success);
  const Json& docx = *written_document->native_result;
  const Json& xlsx = *written_workbook->native_result;
  const fs::path work = data_.path() / "office";

  const fs::path docx_path = docx.at("canonicalPath").get<std::string>();
  ASSERT_TRUE(convert_with_office(docx_path, "txt:Text (encoded):UTF8", work / "text", work));
  const std::string text = read_file(work / "text" / (docx_path.stem().string() + ".txt"));
  ASSERT_FALSE(text.empty());
  for (const char* expected : {"Quarterly Review", "Summary", "First line", "Second line", "one",
                               "two", "Figures", "a | b", "kept", "Next", "Closing paragraph."}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  ASSERT_TRUE(convert_with_office(docx_path, "pdf", work / "pdf", work));
  std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(
      (work / "pdf" / (docx_path.stem().string() + ".pdf")).string()));
  ASSERT_NE(pdf, nullptr);
  EXPECT_GE(pdf->pages(), docx.at("pageBreakCount").get<int>() + 1);

  const fs::path xlsx_path = xlsx.at("canonicalPath").get<std::string>();
  ASSERT_TRUE(convert_with_office(xlsx_path, test_support::kCsvEverySheet, work / "csv", work));
  const auto rows =
      parse_csv(read_file(work / "csv" / (xlsx_path.stem().string() + "-Plan.csv")));
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(std::ranges::find(rows[0], "Column 4"), rows[0].end());
  ASSERT_EQ(xlsx.at("formulaResults").size(), 3u);
  for (const Json& result : xlsx.at("formulaResults")) {
    const std::string cell = result.at("cell").get<std::string>();
    const std::size_t column = static_cast<std::size_t>(cell[0] - 'A');
    const std::size_t row = std::stoul(cell.substr(1)) - 1;
    ASSERT_LT(row, rows.size()) << cell;
    ASSERT_LT(column, rows[row].size()) << cell;
    // Percentage cells come out with their "%" even as raw values.
    std::string field = rows[row][column];
    const bool percent = field.ends_with('%');
    if (percent) field.pop_back();
    const double ours = result.at("value").get<double>();
    const double theirs = std::stod(field) / (percent ? 100 : 1);
    EXPECT_LE(std::fabs(theirs - ours), 1e-9 * std::max(1.0, std::fabs(ours))) << cell;
  }
}

}  // namespace
}  // namespace vask::execution::compilers::testing
