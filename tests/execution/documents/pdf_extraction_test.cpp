#include "execution/documents/pdf/pdf_extraction.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "execution/documents/document_extractor.hpp"
#include "execution/documents/pdf/table_markdown.hpp"
#include "support/pdf_writer.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::documents::pdf {
namespace {

using test_support::PdfLine;
using test_support::PdfRun;

std::string two_page_pdf() {
  const std::vector<PdfLine> first = {
      PdfLine{{72, "PAYMENT TERMS"}},
      PdfLine{{72, "Invoices are due in thirty days."}},
      PdfLine{{72, "Name"}, {200, "Qty"}, {300, "Price"}},
      PdfLine{{72, "Apple"}, {200, "3"}, {300, "1.20"}},
      PdfLine{{72, "Pear"}, {200, "5"}, {300, "0.80"}},
  };
  const std::vector<PdfLine> second = {
      PdfLine{{72, "Section 4 Delivery"}},
      PdfLine{{72, "Item"}, {250, "Date"}},
      PdfLine{{72, "Crate"}, {250, "2024-01-02"}},
  };
  return test_support::write_pdf({first, second});
}

TEST(PdfExtractionTest, TablesOnTwoPagesAndHeadingsThroughTheReader) {
  auto document = DocumentExtractor::extract_bytes("Report.PDF", two_page_pdf());
  ASSERT_TRUE(document.has_value()) << document.error().message();
  EXPECT_EQ(document->markdown,
            "## Page 1\n\n### PAYMENT TERMS\n\nInvoices are due in thirty days.\n\n"
            "<!-- table:0 -->\n| Name | Qty | Price |\n| --- | --- | --- |\n| Apple | 3 | 1.20 |\n"
            "| Pear | 5 | 0.80 |\n\n"
            "## Page 2\n\n## Section 4 Delivery\n\n<!-- table:1 -->\n| Item | Date |\n"
            "| --- | --- |\n| Crate | 2024-01-02 |");
  const DocumentMetadata& metadata = document->metadata;
  EXPECT_EQ(metadata.summary.format, DocumentFormat::pdf);
  EXPECT_EQ(metadata.summary.page_count, 2u);
  EXPECT_EQ(metadata.summary.row_count, 0u);
  ASSERT_EQ(metadata.tables.size(), 2u);
  EXPECT_EQ(metadata.tables[1].title, "Page 2 table 2");
  EXPECT_EQ(metadata.tables[1].page_number, 2u);
  ASSERT_EQ(metadata.sections.size(), 4u);
  EXPECT_EQ(metadata.sections[1].title, "PAYMENT TERMS");
  EXPECT_EQ(metadata.sections[1].page_number, 1u);
  EXPECT_EQ(metadata.sections[1].table_indices, std::vector<std::uint64_t>{0});
  EXPECT_EQ(metadata.sections[3].page_number, 2u);
  EXPECT_EQ(metadata.sections[3].table_indices, std::vector<std::uint64_t>{1});
}

TEST(PdfExtractionTest, RebuildsTablesAndHeadingsFromLines) {
  struct Case {
    std::string page;
    std::string markdown;
  };
  const Case cases[] = {
      {"Name  Qty  Price\nApple  3  1.20",
       "<!-- table:0 -->\n| Name | Qty | Price |\n| --- | --- | --- |\n| Apple | 3 | 1.20 |\n\n"},
      {"Name  Qty\nApple  3  1.20", "Name  Qty\n\nApple  3  1.20\n\n"},
      {"a\tb  c\nd\te", "<!-- table:0 -->\n| a | b  c |\n| --- | --- |\n| d | e |\n\n"},
      {"a b", "a b\n\n"},
      {"SECTION 4 – TERMS\nIBM\nSection\nA1", "## SECTION 4 – TERMS\n\n### IBM\n\nSection\n\nA1\n\n"},
      {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN FIFTEEN",
       "ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN "
       "FIFTEEN\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rebuild_pdf_markdown({c.page}, 1).markdown, "## Page 1\n\n" + c.markdown) << c.page;
  }

  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "r" + std::to_string(i) + "  v\n";
  const PdfExtraction split = rebuild_pdf_markdown({"x  y\nz  w", sixty, ""}, 3);
  ASSERT_EQ(split.tables.size(), 3u);
  EXPECT_EQ(split.tables[1].records.size(), 50u);
  EXPECT_EQ(split.tables[2].headers, (std::vector<std::string>{"r51", "v"}));
  EXPECT_EQ(split.tables[2].title, "Page 2 table 3");
  EXPECT_NE(split.markdown.find("<!-- table:2 -->\n| r51 | v |"), std::string::npos);
  EXPECT_TRUE(split.markdown.ends_with("## Page 3\n\n"));
}

TEST(PdfExtractionTest, TableHelpersNameAndEscape) {
  EXPECT_EQ(unique_headers({"Item", " ", "Item", "Item 2"}),
            (std::vector<std::string>{"Item", "Column 2", "Item 2", "Item 2"}));
  EXPECT_EQ(table_markdown({"a", "b"}, {foundation::Json{{"a", "x|y"}, {"b", "1\n2"}}}),
            "| a | b |\n| --- | --- |\n| x\\|y | 1 2 |\n");
  EXPECT_EQ(table_markdown({}, {}), "|  |\n|  |\n");
}

TEST(PdfExtractionTest, TruncatedAndForeignBytesAreInvalid) {
  const std::string pdf = two_page_pdf();
  for (const std::string& bytes : {pdf.substr(0, pdf.size() / 2), std::string("not a pdf")}) {
    auto result = DocumentExtractor::extract_bytes("t.pdf", bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "the selected document is invalid: PDF could not be loaded");
  }
  auto empty = DocumentExtractor::extract_bytes("e.pdf", test_support::write_pdf({}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, DocumentExtractionError::Kind::no_readable_content);
}

// Reader programs that misbehave: this process survives each and reports the file as invalid.
TEST(PdfExtractionTest, MisbehavingReadersGiveInvalidAndTheCallerSurvives) {
  test_support::TempDir folder;
  const auto script = [&](const std::string& name, const std::string& body) {
    const std::filesystem::path path = folder.path() / name;
    std::ofstream(path) << "#!/bin/sh\ncat >/dev/null\n" << body << "\n";
    chmod(path.c_str(), 0700);
    DocumentReaderProgram reader;
    reader.program = path;
    reader.time_limit = std::chrono::milliseconds(1500);
    reader.max_answer_bytes = 64 * 1024;
    return reader;
  };
  const std::pair<DocumentReaderProgram, std::string> cases[] = {
      {script("segfault", "kill -SEGV $$"), "document reader stopped unexpectedly"},
      {script("hang", "sleep 30"), "document reader did not finish in time"},
      {script("flood", "head -c 200000 /dev/zero"), "document reader answer is too large"},
      {script("garbage", "echo '{\"pageCount\": 1'"), "document reader answer is malformed"},
      {script("exit", "exit 3"), "document reader stopped unexpectedly"},
      {DocumentReaderProgram{folder.path() / "missing"}, "document reader could not be started"},
  };
  for (const auto& [reader, message] : cases) {
    auto result = DocumentExtractor::extract_bytes("x.pdf", two_page_pdf(), reader);
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error().message(), "the selected document is invalid: " + message);
  }
}

}  // namespace
}  // namespace vask::execution::documents::pdf
