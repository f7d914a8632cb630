#include "execution/documents/docx/docx_extraction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "execution/documents/document_extractor.hpp"
#include "execution/documents/office_fixtures.hpp"
#include "support/zip_builder.hpp"

namespace vask::execution::documents::docx {
namespace {

using fixtures::word_body;
using fixtures::word_package;

std::string paragraph(const std::string& properties, const std::string& runs) {
  return "<w:p><w:pPr>" + properties + "</w:pPr>" + runs + "</w:p>";
}
std::string run(const std::string& text, const std::string& properties = "") {
  return "<w:r><w:rPr>" + properties + "</w:rPr><w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}
std::string style(const std::string& id) { return "<w:pStyle w:val=\"" + id + "\"/>"; }
std::string cell(const std::string& text) { return "<w:tc><w:p>" + run(text) + "</w:p></w:tc>"; }

TEST(DocxExtractionTest, WritesHeadingsBulletsRunsAndTables) {
  const std::string body =
      paragraph(style("Title"), run("Annual report")) +
      paragraph(style("heading 2"), run("Smith &amp; Sons")) +
      paragraph(style("Heading4") + "<w:numPr/>", run("First point with ") +
                                                    run("bold", "<w:b/>") + run(" words")) +
      paragraph("", run("x", "<w:b/><w:i/>") + "<w:r><w:t>A</w:t><w:br/><w:t>B</w:t></w:r>") +
      paragraph("", run(" \t ")) + paragraph("", run("&#169; 2024 &#x41;")) +
      "<w:tbl><w:tr>" + cell("Name") + cell("") + cell("Name") + "</w:tr>" +
      "<w:tr>" + cell("a|b") + "<w:tc><w:p>" + run("one") + "</w:p><w:p>" + run("two") +
      "</w:p></w:tc></w:tr><w:tr>" + cell("") + "</w:tr></w:tbl>" +
      paragraph(style("Heading1") + "<w:numPr/>", run("After"));
  auto result = extract(word_package(word_body(body)));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->markdown,
            "# Document\n\n# Annual report\n\n## Smith & Sons\n\n"
            "- First point with **bold** words\n\n***x***A\nB\n\n\xC2\xA9 2024 A\n\n"
            "<!-- table:0 -->\n| Name | Column 2 | Name 2 |\n| --- | --- | --- |\n"
            "| a\\|b | one two |  |\n\n# After\n\n");
  ASSERT_EQ(result->tables.size(), 1u);
  EXPECT_EQ(result->tables[0].title, "Table 1");
  EXPECT_EQ(result->tables[0].records[0]["Column 2"], "one\ntwo");
  EXPECT_EQ(result->column_count, 3u);
  EXPECT_EQ(result->row_count, 1u);
}

TEST(DocxExtractionTest, ExtractorReportsWordCounts) {
  const std::string table = "<w:tbl><w:tr>" + cell("H") + "</w:tr><w:tr>" + cell("v") +
                            "</w:tr></w:tbl>";
  auto document = DocumentExtractor::extract_bytes("w.DOCX", word_package(word_body(table + table)));
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const DocumentAttachmentSummary& summary = document->metadata.summary;
  EXPECT_EQ(summary.format, DocumentFormat::docx);
  EXPECT_EQ(summary.table_count, 2u);
  EXPECT_EQ(summary.row_count, 2u);
  EXPECT_EQ(summary.column_count, 1u);
  EXPECT_EQ(document->metadata.tables[1].table_id, "table-0002");
}

TEST(DocxExtractionTest, RefusesHostilePackagesWithTheirCodes) {
  using test_support::RawArchive;
  using test_support::RawEntry;
  const std::string body = word_body(paragraph("", run("ok")));
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)"
      R"(<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
      R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>)"
      R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>&lol3;</w:t></w:r></w:p></w:body></w:document>)";
  RawEntry bomb{"word/document.xml", std::string(20 * 1024 * 1024, ' '), true};
  bomb.declared_size_delta = -static_cast<std::int64_t>(bomb.data.size()) + 100;
  RawEntry crc{"word/document.xml", body};
  crc.crc_delta = 1;
  struct Case {
    std::string name;
    std::string package;
    std::string message;
  };
  const Case cases[] = {
      {"zip bomb", test_support::build_zip(RawArchive{{bomb}}),
       "the selected document is invalid: office package exceeds the native byte bound"},
      {"parent path", test_support::build_zip(RawArchive{{RawEntry{"../x", "x"}}}),
       "the selected document is invalid: office package entry path is unsafe"},
      {"crc fault", test_support::build_zip(RawArchive{{crc}}),
       "the selected document is invalid: office package entry failed CRC verification"},
      {"macros", *foundation::office_zip::write_store_zip(
                     {{"word/document.xml", body}, {"word/vbaProject.bin", "x"}}),
       "the selected document contains unsupported active content"},
      {"custom ui", *foundation::office_zip::write_store_zip(
                        {{"word/document.xml", body}, {"customUI/customUI14.xml", "x"}}),
       "the selected document contains unsupported active content"},
      {"other case", *foundation::office_zip::write_store_zip({{"Word/Document.xml", body}}),
       "the selected document is invalid: DOCX document.xml is missing"},
      {"billion laughs", word_package(laughs),
       "the selected document is invalid: DOCX text holds an unknown entity reference"},
      {"unknown entity", word_package(word_body(paragraph("", run("&nbsp;")))),
       "the selected document is invalid: DOCX text holds an unknown entity reference"},
      {"malformed", word_package("<w:document><w:body>"),
       "the selected document is invalid: DOCX document.xml is malformed"},
      {"not a zip", "plain text", "the selected document is invalid: office package end record is missing"},
  };
  for (const Case& c : cases) {
    auto result = DocumentExtractor::extract_bytes("hostile.docx", c.package);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::documents::docx
