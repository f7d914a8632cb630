#include "execution/documents/spreadsheet/workbook_extraction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "execution/documents/document_extractor.hpp"
#include "execution/documents/office_fixtures.hpp"
#include "support/zip_builder.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

using fixtures::sheet_xml;
using fixtures::workbook_package;

std::string shared(const std::string& ref, int index) {
  return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}
std::string number(const std::string& ref, const std::string& value,
                   const std::string& formula = "") {
  return "<c r=\"" + ref + "\">" + (formula.empty() ? "" : "<f>" + formula + "</f>") + "<v>" +
         value + "</v></c>";
}

// A title row and a blank row above the header, a formula with a backtick, a date as its serial
// number, an error cell; 69 more sheets, of which only 63 are read.
std::string seventy_sheet_workbook() {
  std::vector<std::pair<std::string, std::string>> sheets;
  sheets.emplace_back(
      " Sales ",
      sheet_xml("<row r=\"1\">" + shared("A1", 0) + "</row>"
                "<row r=\"3\">" + shared("A3", 1) + shared("B3", 2) + shared("C3", 3) +
                shared("D3", 4) + "</row>"
                "<row r=\"4\">" + shared("A4", 5) + number("B4", "100") + number("C4", "45292") +
                "<c r=\"D4\" t=\"e\"><v>#DIV/0!</v></c></row>"
                "<row r=\"5\">" + shared("A5", 6) + number("B5", "200") + number("C5", "45292.5") +
                "<c r=\"D5\" t=\"b\"><v>1</v></c></row>"
                "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>Total</t></is></c>" +
                number("B6", "300", "SUM(B4:B5)&amp;\"`\"") + "</row>"));
  sheets.emplace_back("Empty", sheet_xml(""));
  for (int i = 3; i <= 70; ++i) {
    sheets.emplace_back("S" + std::to_string(i),
                        sheet_xml("<row r=\"1\">" + shared("A1", 7) + "</row><row r=\"2\">" +
                                  number("A2", std::to_string(i)) + "</row>"));
  }
  return workbook_package(sheets, {"Quarterly", "Region", "Revenue", "Date", "Flag", "North",
                                   "South", "Value"});
}

TEST(WorkbookExtractionTest, SeventySheetWorkbookGivesSheetSectionsTablesAndCounts) {
  auto document = DocumentExtractor::extract_bytes("book.xlsx", seventy_sheet_workbook());
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const std::string& markdown = document->markdown;
  EXPECT_TRUE(markdown.starts_with(
      "# Workbook\n\n## Sheet: Sales\n\n<!-- table:0 -->\n"
      "| Region | Revenue | Date | Flag |\n| --- | --- | --- | --- |\n"
      "| North | 100 | 45292 | Div0 |\n| South | 200 | 45292.5 | true |\n| Total | 300 |  |  |\n\n"
      "### Column types\n\n- Region: text\n- Revenue: number\n- Date: number\n- Flag: text\n\n"
      "### Formulas\n\n- `SUM(B4:B5)&\"'\"`\n\n"
      "### Numeric aggregates\n\n- Revenue: count 3, sum 600, min 100, max 300\n"
      "- Date: count 2, sum 90584.5, min 45292, max 45292.5\n\n"
      "## Sheet: Empty\n\nEmpty sheet.\n\n## Sheet: S3\n\n<!-- table:1 -->\n"))
      << markdown.substr(0, 1200);
  const DocumentAttachmentSummary& summary = document->metadata.summary;
  EXPECT_EQ(summary.format, DocumentFormat::xlsx);
  EXPECT_EQ(summary.sheet_count, 64u);
  EXPECT_EQ(summary.sheet_names.front(), " Sales ");
  EXPECT_EQ(summary.sheet_names.back(), "S64");
  EXPECT_EQ(summary.table_count, 63u);
  EXPECT_EQ(summary.column_count, 4u);
  EXPECT_EQ(summary.row_count, 3u + 62u);
  EXPECT_EQ(document->metadata.tables[0].title, " Sales ");
  EXPECT_EQ(document->metadata.tables[1].table_id, "table-0002");
}

TEST(WorkbookExtractionTest, FarCellsAreNeverMadeDense) {
  // A1 and XFD1048576: the used range is the whole sheet, of which one row and 64 columns are
  // read; rows past the 201st are not read at all.
  std::string rows = "<row r=\"1\">" + number("A1", "1") + "</row>";
  for (int r = 2; r <= 400; ++r) rows += "<row r=\"" + std::to_string(r) + "\"/>";
  rows += "<row r=\"1048576\">" + number("XFD1048576", "2") + "</row>";
  auto document =
      DocumentExtractor::extract_bytes("far.xlsx", workbook_package({{"Far", sheet_xml(rows)}}, {}));
  ASSERT_TRUE(document.has_value()) << document.error().message();
  ASSERT_EQ(document->metadata.tables.size(), 1u);
  EXPECT_EQ(document->metadata.tables[0].headers, std::vector<std::string>{"1"});
  EXPECT_TRUE(document->metadata.tables[0].records.empty());
}

TEST(WorkbookExtractionTest, ReadsAtMostTwoHundredAndOneRowsAndSixtyFourColumns) {
  std::string rows;
  for (int r = 1; r <= 300; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 70; ++c) {
      std::string letters;
      if (c >= 26) letters += static_cast<char>('A' + c / 26 - 1);
      letters += static_cast<char>('A' + c % 26);
      rows += number(letters + std::to_string(r), std::to_string(r));
    }
    rows += "</row>";
  }
  auto document =
      DocumentExtractor::extract_bytes("big.xlsx", workbook_package({{"Big", sheet_xml(rows)}}, {}));
  ASSERT_TRUE(document.has_value()) << document.error().message();
  EXPECT_EQ(document->metadata.summary.row_count, 200u);
  EXPECT_EQ(document->metadata.summary.column_count, 64u);
}

TEST(WorkbookExtractionTest, RefusesHostileWorkbooksWithinTheirBounds) {
  using test_support::RawArchive;
  using test_support::RawEntry;
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)"
      R"(<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>)"
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol2;</t></is></c>)"
      R"(</row></sheetData></worksheet>)";
  // A sheet that inflates past 64 MiB although its header declares a few bytes; its rows hold
  // no cell, so only the stream's bound stops the reading.
  std::string endless = "<worksheet><sheetData>";
  while (endless.size() < 80u * 1024 * 1024) endless += "<row/><row/><row/><row/><row/><row/>";
  foundation::office_zip::OfficeParts parts = fixtures::workbook_parts({{"S", "x"}}, {});
  std::vector<RawEntry> entries;
  for (const auto& [name, data] : parts) {
    RawEntry entry{name, data};
    if (name == "xl/worksheets/sheet1.xml") {
      entry = RawEntry{name, endless, true};
      entry.declared_size_delta = 100 - static_cast<std::int64_t>(endless.size());
    }
    entries.push_back(entry);
  }
  struct Case {
    std::string name;
    std::string package;
    std::string message;
  };
  const Case cases[] = {
      {"entities", workbook_package({{"S", laughs}}, {}),
       "the selected document is invalid: XLSX part declares entities"},
      {"endless stream", test_support::build_zip(RawArchive{entries}),
       "the selected document is invalid: office package exceeds the native byte bound"},
      {"malformed", workbook_package({{"S", "<worksheet><sheetData>"}}, {}),
       "the selected document is invalid: XLSX sheet XML is malformed"},
      {"parent path", test_support::build_zip(RawArchive{{RawEntry{"../x", "x"}}}),
       "the selected document is invalid: office package entry path is unsafe"},
      {"not a workbook", "just text", "the selected document is invalid: workbook format is not recognised"},
  };
  for (const Case& c : cases) {
    auto result = DocumentExtractor::extract_bytes("hostile.xlsx", c.package);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::documents::spreadsheet
