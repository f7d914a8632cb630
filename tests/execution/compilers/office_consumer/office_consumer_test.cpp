// Our Word and Excel files opened by LibreOffice: what it reads must be what we wrote, and what it
// writes back must pass our own readers.
#include <gtest/gtest.h>
#include <poppler-document.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "a6_tools/office_verify.hpp"
#include "execution/compilers/docx_compiler/docx_compile.hpp"
#include "execution/compilers/docx_compiler/docx_read_back.hpp"
#include "execution/compilers/docx_compiler/executive_document_fixture.hpp"
#include "execution/compilers/docx_compiler/word_text.hpp"
#include "execution/compilers/xlsx_compiler/financial_sheet_fixture.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"
#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"
#include "foundation/office_zip.hpp"
#include "support/office_consumer.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers {
namespace {

using test_support::convert_with_office;
using test_support::parse_csv;
using test_support::read_file;
using test_support::TempDir;
using xlsx_compiler::FinancialSheet;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(OfficeConsumer, WordDocumentOpensWithEveryTextAndPageBreak) {
  TempDir folder;
  const auto document = docx_compiler::testing::large_executive_document();
  auto compiled = docx_compiler::compile(document.title, document.sections, document.links);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  const auto input = folder.path() / "report.docx";
  write_file(input, compiled->bytes);

  ASSERT_TRUE(convert_with_office(input, "txt:Text (encoded):UTF8", folder.path() / "text",
                                  folder.path()));
  const std::string text = read_file(folder.path() / "text" / "report.txt");
  ASSERT_FALSE(text.empty());
  std::vector<std::string_view> texts = docx_compiler::document_texts(document.title, document.sections);
  for (const auto& entry : document.links) {
    for (const auto& link : entry.links) texts.push_back(link.title);
  }
  for (std::string_view expected : texts) {
    for (std::string_view piece : docx_compiler::line_pieces(expected)) {
      // The form feed was written as U+FFFD.
      std::string written(piece);
      if (const auto at = written.find('\x0C'); at != std::string::npos) {
        written.replace(at, 1, "\xEF\xBF\xBD");
      }
      EXPECT_NE(text.find(written), std::string::npos) << written;
    }
  }

  ASSERT_TRUE(convert_with_office(input, "pdf", folder.path() / "pdf", folder.path()));
  std::unique_ptr<poppler::document> pdf(
      poppler::document::load_from_file((folder.path() / "pdf" / "report.pdf").string()));
  ASSERT_NE(pdf, nullptr);
  EXPECT_GE(pdf->pages(), static_cast<int>(compiled->page_break_count) + 1);

  ASSERT_TRUE(convert_with_office(input, "docx:MS Word 2007 XML", folder.path() / "back",
                                  folder.path()));
  const std::string back = read_file(folder.path() / "back" / "report.docx");
  EXPECT_TRUE(foundation::office_zip::read_zip(back).has_value());
  auto verified = a6_tools::office::verify("docx", back);
  EXPECT_TRUE(verified.has_value()) << verified.error().message;
}

TEST(OfficeConsumer, WorkbookRecalculatesToOurCachedResults) {
  TempDir folder;
  using namespace xlsx_compiler::testing;
  const FinancialSheet sales = sales_sheet("Sales");
  FinancialSheet costs = sales_sheet("Costs");
  costs.rows[0][1] = num(-12.345678);
  auto compiled = xlsx_compiler::compile(sales, {costs});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  const auto input = folder.path() / "book.xlsx";
  write_file(input, compiled->bytes);

  ASSERT_TRUE(convert_with_office(input, test_support::kCsvEverySheet, folder.path() / "csv",
                                  folder.path()));
  for (const FinancialSheet* sheet : std::vector<const FinancialSheet*>{&sales, &costs}) {
    const auto rows = parse_csv(read_file(folder.path() / "csv" / ("book-" + sheet->sheetName + ".csv")));
    ASSERT_GE(rows.size(), 4u) << sheet->sheetName;
    EXPECT_EQ(rows[3][0], "=1+1");
    for (const auto& result : compiled->formula_results) {
      if (result.sheetName != sheet->sheetName) continue;
      const std::size_t column = static_cast<std::size_t>(result.cell[0] - 'A');
      const std::size_t row = std::stoul(result.cell.substr(1)) - 1;
      ASSERT_LT(row, rows.size()) << result.cell;
      ASSERT_LT(column, rows[row].size()) << result.cell;
      // Percentage cells come out with their "%" even as raw values.
      std::string field = rows[row][column];
      const bool percent = field.ends_with('%');
      if (percent) field.pop_back();
      const double theirs = std::stod(field) / (percent ? 100 : 1);
      EXPECT_LE(std::fabs(theirs - result.value), 1e-9 * std::max(1.0, std::fabs(result.value)))
          << sheet->sheetName << " " << result.cell << " " << rows[row][column];
    }
  }
  const auto sales_rows = parse_csv(read_file(folder.path() / "csv" / "book-Sales.csv"));
  ASSERT_GE(sales_rows.size(), 11u);
  EXPECT_EQ(sales_rows[10][0], *sales.note);

  ASSERT_TRUE(convert_with_office(input, "xlsx:Calc MS Excel 2007 XML", folder.path() / "back",
                                  folder.path()));
  const std::string back = read_file(folder.path() / "back" / "book.xlsx");
  auto reader = xlsx_compiler::SpreadsheetReader::open(back);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  EXPECT_EQ(reader->sheet_names(), (std::vector<std::string>{"Sales", "Costs"}));
  auto quick = xlsx_compiler::verify_workbook(back, 2, compiled->formula_count);
  EXPECT_TRUE(quick.has_value()) << quick.error().message;
  // LibreOffice rewrites number format codes in its own dialect, so the full semantic check stops
  // at the formats; formulas and cached results must still be ours.
  auto semantics = xlsx_compiler::verify_workbook_semantics(back, sales, {costs});
  ASSERT_FALSE(semantics.has_value());
  EXPECT_EQ(semantics.error().message, "compiled workbook formula number format did not match");
  for (std::size_t k = 0; k < 2; ++k) {
    const FinancialSheet& sheet = k == 0 ? sales : costs;
    auto cells = xlsx_compiler::expected_formula_cells(sheet);
    auto contents = reader->sheet(k);
    ASSERT_TRUE(cells && contents);
    const auto* values = &contents->values;
    const auto* formulas = &contents->formulas;
    for (const auto& cell : *cells) {
      const auto row = cell["row"].get<std::uint32_t>();
      const auto column = cell["columnIndex"].get<std::uint32_t>();
      ASSERT_NE(formulas->at(row, column), nullptr) << cell["cell"];
      EXPECT_EQ(xlsx_compiler::normalize_formula(*formulas->at(row, column)),
                xlsx_compiler::normalize_formula(cell["expression"].get<std::string>()));
      EXPECT_NEAR(values->at(row, column)->number, cell["calculatedValue"].get<double>(), 1e-9);
    }
  }
}

}  // namespace
}  // namespace vask::execution::compilers
