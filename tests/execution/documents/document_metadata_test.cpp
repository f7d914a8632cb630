#include "execution/documents/document_metadata.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::documents {
namespace {

foundation::Result<DocumentMetadata> read(std::string_view text) {
  auto json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return foundation::read_json_value<DocumentMetadata>(*json);
}

// The optional counts and page numbers read as null when absent, unknown keys are skipped, and
// the writer puts every key back in its fixed order with null included.
TEST(DocumentMetadataTest, ReadsWithoutOptionalKeysAndWritesEveryKey) {
  auto metadata = read(
      R"({"tables":[{"records":[{"a":"1"}],"headers":["a"],"title":"T","tableId":"table-0001"}],)"
      R"("sections":[{"sectionId":"section-0001","title":"Intro","level":1,"tableIndices":[0],)"
      R"("startUtf8":0,"endUtf8":9,"contentDigest":"d","extra":true}],)"
      R"("summary":{"format":"docx","sheetNames":[],"tableCount":1,"columnCount":1,)"
      R"("rowCount":1,"sectionCount":1,"tokenEstimate":3,"indexed":false}})");
  ASSERT_TRUE(metadata.has_value()) << metadata.error().message;
  EXPECT_EQ(metadata->summary.format, DocumentFormat::docx);
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*metadata)),
            R"({"summary":{"format":"docx","pageCount":null,"sheetCount":null,"sheetNames":[],)"
            R"("tableCount":1,"columnCount":1,"rowCount":1,"sectionCount":1,"tokenEstimate":3,)"
            R"("indexed":false},"sections":[{"sectionId":"section-0001","title":"Intro",)"
            R"("level":1,"pageNumber":null,"tableIndices":[0],"startUtf8":0,"endUtf8":9,)"
            R"("contentDigest":"d"}],"tables":[{"tableId":"table-0001","title":"T",)"
            R"("pageNumber":null,"headers":["a"],"records":[{"a":"1"}]}]})");
}

TEST(DocumentMetadataTest, RefusesOtherShapes) {
  const std::string summary =
      R"("summary":{"format":"FORMAT","sheetNames":[],"tableCount":0,"columnCount":0,)"
      R"("rowCount":0,"sectionCount":0,"tokenEstimate":0,"indexed":false})";
  auto with_format = [&](std::string_view format) {
    std::string text = summary;
    text.replace(text.find("FORMAT"), 6, format);
    return "{" + text + R"(,"sections":[],"tables":[]})";
  };
  ASSERT_TRUE(read(with_format("markdown")).has_value());

  struct Case {
    std::string text;
    std::string message_start;
  };
  const Case cases[] = {
      {with_format("rtf"), "unknown variant `rtf`"},
      {"{" + summary.substr(0, summary.find("FORMAT")) + R"(markdown"}})", "missing field"},
      {R"({"sections":[],"tables":[]})", "missing field `summary`"},
  };
  for (const Case& c : cases) {
    auto metadata = read(c.text);
    ASSERT_FALSE(metadata.has_value()) << c.text;
    EXPECT_EQ(metadata.error().message.rfind(c.message_start, 0), 0u) << metadata.error().message;
  }
}

}  // namespace
}  // namespace vask::execution::documents
