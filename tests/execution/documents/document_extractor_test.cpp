#include "execution/documents/document_extractor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents {
namespace {

TEST(DocumentExtractorTest, SupportedPathsFollowTheLastExtensionOfTheName) {
  const std::pair<std::string, bool> cases[] = {
      {"Report.PDF", true},   {"notes.MarkDown", true}, {"data.XLSX", true},
      {"a.b.csv", true},      {"dir.txt/file", false},  {"archive.zip", false},
      {"README", false},      {".md", false},           {"name.", false},
      {"bad.\xFFtxt", false},
  };
  for (const auto& [path, supported] : cases) {
    EXPECT_EQ(is_supported_document_path(path), supported) << path;
    if (!supported) {
      auto result = DocumentExtractor::extract_bytes(path, "text");
      ASSERT_FALSE(result.has_value()) << path;
      EXPECT_EQ(result.error().message(), "the selected document format is unsupported");
    }
  }
}

TEST(DocumentExtractorTest, TextPathCountsLinesDropsLeadingByteOrderMarksAndEstimatesTokens) {
  auto text = DocumentExtractor::extract_bytes("notes.txt", "\xEF\xBB\xBF\xEF\xBB\xBFone\ntwo\xEF\xBB\xBF\n");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->markdown, "one\ntwo\xEF\xBB\xBF");
  const DocumentAttachmentSummary& summary = text->metadata.summary;
  EXPECT_EQ(summary.format, DocumentFormat::text);
  EXPECT_EQ(summary.row_count, 2u);
  EXPECT_EQ(summary.token_estimate, 2u);  // 8 characters
  EXPECT_EQ(summary.sheet_count, std::nullopt);
  ASSERT_EQ(text->metadata.sections.size(), 1u);
  EXPECT_EQ(text->metadata.sections[0].title, "Document");

  auto markdown = DocumentExtractor::extract_bytes("a.markdown", "0123456789");
  ASSERT_TRUE(markdown.has_value());
  EXPECT_EQ(markdown->metadata.summary.format, DocumentFormat::markdown);
  EXPECT_EQ(markdown->metadata.summary.token_estimate, 3u);
  EXPECT_EQ(markdown->metadata.summary.row_count, 1u);
}

TEST(DocumentExtractorTest, RefusesInvalidAndEmptyText) {
  auto invalid = DocumentExtractor::extract_bytes("a.md", "ok \xC3");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message(), "the selected document is invalid: text must be valid UTF-8");
  auto blank = DocumentExtractor::extract_bytes("a.md", " \n\t\n");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().kind, DocumentExtractionError::Kind::no_readable_content);
}

TEST(DocumentExtractorTest, CutsMarkdownAtTheByteBoundAfterEstimatingTheWholeText) {
  // The navigation list (61 bytes) and the heading put the first "é" at bytes 262,143-262,144:
  // it would straddle the bound and is dropped whole.
  const std::string text =
      "# Long\n" + std::string(262075, 'a') + "\xC3\xA9\xC3\xA9" + std::string(37856, 'b');
  auto document = DocumentExtractor::extract_bytes("long.md", text);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->markdown.size(), kMaxExtractedMarkdownBytes - 1);
  EXPECT_TRUE(document->markdown.ends_with("a"));
  EXPECT_TRUE(document->metadata.summary.indexed);
  EXPECT_EQ(document->metadata.summary.token_estimate, 74985u);  // 299,940 characters
  const SectionIndexEntry& last = document->metadata.sections.back();
  EXPECT_EQ(last.end_utf8, document->markdown.size());

  auto plain = DocumentExtractor::extract_bytes("plain.txt", std::string(300000, 'x'));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->metadata.summary.token_estimate, 75000u);
  EXPECT_EQ(plain->markdown.size(), kMaxExtractedMarkdownBytes);
}

// Sixteen thousand tiny sections (short of the navigation list) give metadata past what a stored
// row may hold.
TEST(DocumentExtractorTest, RefusesMetadataLargerThanTheStoredBound) {
  std::string text;
  while (text.size() < 63996) text += "# a\n";
  auto document = DocumentExtractor::extract_bytes("many.md", text);
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().message(),
            "the selected document is invalid: document metadata exceeds the stored size bound");

  std::string fewer;
  while (fewer.size() < 20000) fewer += "# a\n";
  auto accepted = DocumentExtractor::extract_bytes("fewer.md", fewer);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_LE(foundation::write_compact_json(foundation::write_json_value(accepted->metadata)).size(),
            kMaxMetadataJsonBytes);
}

}  // namespace
}  // namespace vask::execution::documents
