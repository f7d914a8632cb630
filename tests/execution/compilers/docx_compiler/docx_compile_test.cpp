#include "execution/compilers/docx_compiler/docx_compile.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "execution/compilers/docx_compiler/docx_read_back.hpp"
#include "execution/compilers/docx_compiler/executive_document_fixture.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

using testing::large_executive_document;

std::size_t count(std::string_view text, std::string_view pattern) {
  std::size_t found = 0;
  for (auto at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    ++found;
  }
  return found;
}

std::string document_part(const std::string& bytes) {
  return foundation::office_zip::read_zip(bytes)->at("word/document.xml");
}

ExecutiveSection paragraph_section(std::string text, bool page_break = false) {
  ExecutiveSection section;
  section.paragraphs = {std::move(text)};
  section.pageBreakBefore = page_break;
  return section;
}

TEST(DocxCompile, LargeDocumentCompilesParsesAndReadsBack) {
  const auto document = large_executive_document();
  auto compiled = compile(document.title, document.sections, document.links);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_EQ(compiled->page_break_count, 2u);
  auto again = compile(document.title, document.sections, document.links);
  EXPECT_EQ(again->bytes, compiled->bytes);

  auto parts = foundation::office_zip::read_zip(compiled->bytes);
  ASSERT_TRUE(parts.has_value());
  for (const auto& [name, bytes] : *parts) {
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_buffer(bytes.data(), bytes.size())) << name;
    // Stored entries: each part's bytes stand in the package as they are.
    EXPECT_NE(compiled->bytes.find(bytes), std::string::npos) << name;
  }
  EXPECT_EQ(count(parts->at("docProps/custom.xml"), "<vt:bool>true</vt:bool>"), 1u);
  EXPECT_EQ(count(parts->at("docProps/custom.xml"), "<vt:lpwstr>"), 1u);
  EXPECT_TRUE(parts->at("docProps/core.xml")
                  .ends_with("<cp:category>AI-Assisted Business Deliverable</cp:category>"
                             "</cp:coreProperties>"));

  const std::string& body = parts->at("word/document.xml");
  EXPECT_EQ(count(body, "w:pageBreakBefore"), 2u);
  EXPECT_NE(body.find("Validate the recommendation.</w:t><w:br/><w:t xml:space=\"preserve\">Then "
                      "approve it."),
            std::string::npos);
  EXPECT_NE(body.find("form\xEF\xBF\xBD" "feed"), std::string::npos);
  EXPECT_NE(body.find("Q3 &amp; &quot;next&quot; steps &lt;draft&gt;"), std::string::npos);
  EXPECT_NE(parts->at("word/_rels/document.xml.rels")
                .find("Target=\"https://example.com/report?a=1&amp;b=2\" TargetMode=\"External\""),
            std::string::npos);

  auto evidence =
      verify_document_semantics(compiled->bytes, document.title, document.sections, document.links);
  ASSERT_TRUE(evidence.has_value()) << evidence.error().message;
  EXPECT_EQ((*evidence)["pageBreakCount"], compiled->page_break_count);
  EXPECT_EQ((*evidence)["sourceLinkCount"], 3u);
  EXPECT_EQ((*evidence)["tableCount"], 2u);
}

TEST(DocxCompile, PageBreaksFallOnTheFirstWrittenParagraphOfTheirSection) {
  ExecutiveSection callout_only;
  callout_only.callout = "Boxed";
  callout_only.pageBreakBefore = true;
  const std::vector<ExecutiveSection> sections = {paragraph_section("First", true),
                                                  paragraph_section("Second", true), callout_only};
  auto compiled = compile("", sections, {});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_EQ(compiled->page_break_count, 2u);
  const std::string body = document_part(compiled->bytes);
  EXPECT_EQ(count(body, "w:pageBreakBefore"), 2u);
  EXPECT_EQ(body.find("VASKTitle"), std::string::npos);  // an empty title writes nothing
  // The second section has no heading: its paragraph carries the break.
  EXPECT_NE(body.find("<w:pageBreakBefore/><w:spacing w:after=\"120\" w:line=\"276\"/></w:pPr><w:r>"
                      "<w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:eastAsia=\"Aptos\" "
                      "w:cs=\"Aptos\"/></w:rPr><w:t xml:space=\"preserve\">Second"),
            std::string::npos);
  // The callout-only section gets an empty paragraph with the break before its box.
  EXPECT_NE(body.find("<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p><w:tbl>"), std::string::npos);
}

TEST(DocxCompile, TablesGetGridStripesAndPadding) {
  ExecutiveSection section;
  section.table = ExecutiveTable{{"A", "B", "C", "D", "E", "F", "G"},
                                 {{"one"}, {"2"}, {"3"}, {"4"}}};
  auto compiled = compile("", {section}, {});
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  const std::string body = document_part(compiled->bytes);
  EXPECT_EQ(count(body, "<w:gridCol w:w=\"1285\"/>"), 7u);
  EXPECT_EQ(count(body, "w:fill=\"111827\""), 7u);
  EXPECT_EQ(count(body, "w:fill=\"FFFFFF\""), 14u);  // data rows 1 and 3, every column
  EXPECT_EQ(count(body, "w:fill=\"F8FAFC\""), 14u);
  EXPECT_EQ(count(body, "<w:tc>"), 35u);
}

TEST(DocxCompile, SourceLinksFormOneParagraphAfterTheTable) {
  ExecutiveSection heading_only;
  heading_only.heading = "Sources";
  const std::vector<DocumentSectionSourceLinksV2> links = {
      {0, {{"e1", "First", "https://a.com/"}, {"e2", "Second", "https://b.com/x"}}}};
  auto compiled = compile("Title", {heading_only}, links);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  const std::string body = document_part(compiled->bytes);
  const auto first = body.find("<w:hyperlink r:id=\"rIdLink1\">");
  const auto separator = body.find(" \xC2\xB7 ");
  const auto second = body.find("<w:hyperlink r:id=\"rIdLink2\">");
  EXPECT_LT(body.find("Sources"), first);
  EXPECT_LT(first, separator);
  EXPECT_LT(separator, second);
  EXPECT_EQ(count(body, "<w:p>"), 3u);  // title, heading, the line of links
}

TEST(DocxCompile, InvalidContentIsRefusedWithItsMessage) {
  const ExecutiveSection ok = paragraph_section("Body");
  ExecutiveSection empty;
  empty.heading = "Only a heading";
  ExecutiveSection level4 = ok;
  level4.headingLevel = 4;
  ExecutiveSection too_many = ok;
  too_many.bullets.assign(65, "b");
  ExecutiveSection blank_bullet = ok;
  blank_bullet.bullets = {" "};
  ExecutiveSection wide_row = ok;
  wide_row.table = ExecutiveTable{{"A", "B", "C"}, {{"1", "2", "3", "4"}}};
  ExecutiveSection no_headers = ok;
  no_headers.table = ExecutiveTable{{}, {}};
  ExecutiveSection blank_header = ok;
  blank_header.table = ExecutiveTable{{"A", ""}, {}};
  ExecutiveSection nul_cell = ok;
  nul_cell.table = ExecutiveTable{{"A"}, {{std::string("\0", 1)}}};
  const DocumentSourceLinkV2 link{"e1", "Title", "https://a.com/"};
  struct Case {
    std::string title;
    std::vector<ExecutiveSection> sections;
    std::vector<DocumentSectionSourceLinksV2> links;
    std::string message;
  };
  const std::vector<Case> cases = {
      {std::string(32001, 'x'), {ok}, {}, "executive document title is invalid"},
      {"", {}, {}, "executive document section count is invalid"},
      {"", std::vector<ExecutiveSection>(49, ok), {}, "executive document section count is invalid"},
      {"", {level4}, {}, "executive document heading level must be 1, 2, or 3"},
      {"", {too_many}, {}, "executive document section exceeds its content bound"},
      {"", {empty}, {}, "executive document section has no authored content"},
      {"", {blank_bullet}, {}, "executive document section content is invalid"},
      {"", {wide_row}, {}, "executive document table dimensions are invalid"},
      {"", {no_headers}, {}, "executive document table dimensions are invalid"},
      {"", {blank_header}, {}, "executive document table header is invalid"},
      {"", {nul_cell}, {}, "executive document table content is invalid"},
      {"", {ok}, {{1, {link}}}, "executive document source placement is invalid"},
      {"", {ok}, {{0, {}}}, "executive document source placement is invalid"},
      {"", {ok, ok}, {{1, {link}}, {1, {link}}}, "executive document source placement is invalid"},
      {"", {ok}, {{0, {link, link}}}, "executive document source link is invalid"},
      {"", {ok}, {{0, {{" ", "T", "https://a.com/"}}}}, "executive document source link is invalid"},
      {"", {ok}, {{0, {{"e", "T", "https://a.com"}}}}, "executive document source link is invalid"},
  };
  for (const Case& c : cases) {
    auto compiled = compile(c.title, c.sections, c.links);
    ASSERT_FALSE(compiled.has_value()) << c.message;
    EXPECT_EQ(compiled.error().message, c.message);
  }
  // The same evidence identity under two sections, and 48 sections, are fine.
  EXPECT_TRUE(compile("", std::vector<ExecutiveSection>(48, ok), {{0, {link}}, {1, {link}}}));
}

}  // namespace
}  // namespace vask::execution::compilers::docx_compiler
