#include "execution/documents/spreadsheet/csv_extraction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "execution/documents/document_extractor.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

SheetExtraction csv_of(std::string_view text, std::optional<std::string> name = "data") {
  auto result = extract_csv(text, name);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return result ? std::move(*result) : SheetExtraction{};
}

TEST(CsvExtractionTest, WritesTheSheetTableTypesAndAggregates) {
  const SheetExtraction csv = csv_of("Item,Qty,Ok,Note\nApple,100,TRUE,1\nPear,200,false,two\n\n,,\nFig,,True,3");
  EXPECT_EQ(csv.markdown,
            "# CSV\n\n## Sheet: data\n\n<!-- table:0 -->\n"
            "| Item | Qty | Ok | Note |\n| --- | --- | --- | --- |\n"
            "| Apple | 100 | TRUE | 1 |\n| Pear | 200 | false | two |\n| Fig |  | True | 3 |\n"
            "\n### Column types\n\n"
            "- Item: text\n- Qty: number\n- Ok: boolean\n- Note: text\n"
            "### Numeric aggregates\n\n"
            "- Qty: count 2, sum 300, min 100, max 200\n- Note: count 2, sum 4, min 1, max 3");
  ASSERT_EQ(csv.tables.size(), 1u);
  EXPECT_EQ(csv.tables[0].table_id, "table-0001");
  EXPECT_EQ(csv.tables[0].title, "data");
  EXPECT_EQ(csv.row_count, 3u);
  EXPECT_EQ(csv.column_count, 4u);
  EXPECT_EQ(csv.sheet_names, std::vector<std::string>{"data"});
}

TEST(CsvExtractionTest, QuotingAndLineEndsFollowTheParserRules) {
  const SheetExtraction lf = csv_of("a,b\n\"say \"\"hi\"\"\",\"x,\ny\"\n");
  const SheetExtraction crlf = csv_of("a,b\r\n\"say \"\"hi\"\"\",\"x,\ny\"\r\n");
  ASSERT_EQ(lf.tables[0].records.size(), 1u);
  EXPECT_EQ(lf.tables[0].records[0]["a"], "say \"hi\"");
  EXPECT_EQ(lf.tables[0].records[0]["b"], "x,\ny");
  EXPECT_EQ(lf.tables[0].records, crlf.tables[0].records);

  // A final line of only commas without a line feed is a record of empty cells.
  EXPECT_EQ(csv_of("a,b\n1,2\n,").tables[0].records.size(), 2u);
  // Semicolons are no separator.
  EXPECT_EQ(csv_of("a;b\n1;2\n").column_count, 1u);
}

TEST(CsvExtractionTest, BoundsCellsWidthRecordsAndNames) {
  std::string wide = "h\n";
  for (int i = 0; i < 80; ++i) wide += "c,";
  wide += "\n";
  const SheetExtraction width = csv_of(wide);
  EXPECT_EQ(width.column_count, 64u);
  EXPECT_EQ(width.tables[0].headers.size(), 64u);
  EXPECT_EQ(width.tables[0].headers[1], "Column 2");
  EXPECT_EQ(width.tables[0].records[0].size(), 64u);

  const SheetExtraction long_cell = csv_of("h\n" + std::string(5000, 'x') + "\n");
  EXPECT_EQ(long_cell.tables[0].records[0]["h"].get<std::string>().size(), 4096u);

  std::string many = "n\n";
  for (int i = 0; i < 300; ++i) many += std::to_string(i) + "\n";
  EXPECT_EQ(csv_of(many).row_count, 200u);

  EXPECT_EQ(csv_of("a\n1\n", "  ").sheet_names[0], "CSV");
  EXPECT_EQ(csv_of("a\n1\n", std::nullopt).tables[0].title, "CSV");
}

TEST(CsvExtractionTest, RefusesWhatItCannotRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"a,b\n\xFF", "the selected document is invalid: CSV must be UTF-8"},
      {"a,b\n1,\"2\n", "the selected document is invalid: CSV has an unterminated quoted field"},
      {",,\n\n , \n", "the selected document contains no readable content"},
  };
  for (const auto& [text, message] : cases) {
    auto result = extract_csv(text, "x");
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(CsvExtractionTest, ExtractorNamesTheSheetAfterTheFileStem) {
  auto document = DocumentExtractor::extract_bytes("dir/report.final.csv", "a,b\n1,2\n");
  ASSERT_TRUE(document.has_value());
  const DocumentAttachmentSummary& summary = document->metadata.summary;
  EXPECT_EQ(summary.format, DocumentFormat::csv);
  EXPECT_EQ(summary.sheet_names, std::vector<std::string>{"report.final"});
  EXPECT_EQ(summary.sheet_count, 1u);
  EXPECT_EQ(summary.table_count, 1u);
  EXPECT_EQ(summary.row_count, 1u);
  EXPECT_EQ(document->metadata.sections[1].table_indices, std::vector<std::uint64_t>{0});
}

}  // namespace
}  // namespace vask::execution::documents::spreadsheet
