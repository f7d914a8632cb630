// A legacy .xls workbook, made by LibreOffice from a workbook of ours, read through the reader
// program: the same tables as the Open XML original.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "execution/documents/document_extractor.hpp"
#include "execution/documents/office_fixtures.hpp"
#include "support/office_consumer.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::documents {
namespace {

std::string cell(const std::string& ref, const std::string& value, bool text) {
  return text ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>"
              : "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}

TEST(XlsExtractionTest, LegacyWorkbookGivesTheTablesOfItsOpenXmlOriginal) {
  const std::string sales = fixtures::sheet_xml(
      "<row r=\"2\">" + cell("B2", "Region", true) + cell("C2", "Revenue", true) + "</row>" +
      "<row r=\"3\">" + cell("B3", "North", true) + cell("C3", "100.5", false) + "</row>" +
      "<row r=\"4\">" + cell("B4", "South", true) + cell("C4", "-2", false) + "</row>");
  const std::string notes = fixtures::sheet_xml("<row r=\"1\">" + cell("A1", "Note", true) +
                                                "</row><row r=\"2\">" +
                                                cell("A2", "ok", true) + "</row>");
  const std::string xlsx = fixtures::workbook_package({{"Sales", sales}, {"Notes", notes}}, {});

  test_support::TempDir folder;
  const auto input = folder.path() / "book.xlsx";
  std::ofstream(input, std::ios::binary) << xlsx;
  ASSERT_TRUE(test_support::convert_with_office(input, "xls", folder.path() / "out",
                                                folder.path()));
  std::ifstream converted(folder.path() / "out" / "book.xls", std::ios::binary);
  std::stringstream xls;
  xls << converted.rdbuf();
  ASSERT_FALSE(xls.str().empty());

  auto original = DocumentExtractor::extract_bytes("book.xlsx", xlsx);
  auto legacy = DocumentExtractor::extract_bytes("book.xls", xls.str());
  ASSERT_TRUE(original.has_value()) << original.error().message();
  ASSERT_TRUE(legacy.has_value()) << legacy.error().message();
  EXPECT_EQ(legacy->metadata.summary.format, DocumentFormat::xls);
  EXPECT_EQ(legacy->metadata.summary.sheet_names, (std::vector<std::string>{"Sales", "Notes"}));
  ASSERT_EQ(legacy->metadata.tables.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(legacy->metadata.tables[i].headers, original->metadata.tables[i].headers);
    EXPECT_EQ(legacy->metadata.tables[i].records, original->metadata.tables[i].records);
  }
  EXPECT_EQ(legacy->markdown, original->markdown);
}

}  // namespace
}  // namespace vask::execution::documents
