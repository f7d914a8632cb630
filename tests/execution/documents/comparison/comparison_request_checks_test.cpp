// The bounds of a comparison request and the identity captured for each selected document.
#include "execution/documents/comparison/comparison_request_checks.hpp"

#include <gtest/gtest.h>

#include "execution/documents/comparison/comparison_sources.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::documents::comparison {
namespace {

ProjectDocumentComparisonRequest request(std::vector<std::string> ids,
                                         std::vector<std::string> focus = {},
                                         std::vector<std::string> metrics = {}) {
  return {std::move(ids), std::move(focus), std::move(metrics)};
}

std::vector<std::string> ids(std::size_t count) {
  std::vector<std::string> made;
  for (std::size_t i = 0; i < count; ++i) made.push_back("project_document_" + std::to_string(i));
  return made;
}

TEST(ValidateRequest, KeepsTheBounds) {
  const std::vector<std::string> twelve(12, "fee");
  std::vector<std::string> thirteen = twelve;
  thirteen.push_back("fee");
  const struct {
    const char* name;
    ProjectDocumentComparisonRequest request;
    bool valid;
  } cases[] = {
      {"two", request(ids(2)), true},
      {"five, twelve of each", request(ids(5), twelve, twelve), true},
      {"bare prefix", request({"project_document_", "project_document_b"}), true},
      {"one", request(ids(1)), false},
      {"six", request(ids(6)), false},
      {"97 bytes", request({"project_document_" + std::string(80, 'x'), "project_document_b"}),
       false},
      {"upper case", request({"Project_document_a", "project_document_b"}), false},
      {"same twice", request({"project_document_a", "project_document_a"}), false},
      {"thirteen metrics", request(ids(2), {}, thirteen), false},
      {"100-byte metric", request(ids(2), {}, {std::string(100, 'm')}), true},
      {"101 bytes before trimming", request(ids(2), {}, {" " + std::string(100, 'm')}), false},
      {"blank focus term", request(ids(2), {"   "}), false},
      {"tab in a metric", request(ids(2), {}, {"net\t30"}), false},
      {"line feed in a focus term", request(ids(2), {"net\n30"}), false},
  };
  for (const auto& c : cases) {
    auto checked = validate_request(c.request);
    EXPECT_EQ(checked.has_value(), c.valid) << c.name;
    if (!checked) {
      EXPECT_EQ(checked.error(), "document_comparison_arguments_invalid") << c.name;
    }
  }
}

TEST(ExpectedComparisonDocuments, DigestsTheMetadataInDeclaredOrder) {
  const auto document = testing::source("a.md", {{"Fees", "Pay within 30 days."}});
  const auto expected = expected_comparison_documents({document});
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(expected[0].document_id, "project_document_a");
  EXPECT_EQ(expected[0].content_sha256, std::string(64, 'a'));
  const std::string metadata =
      R"({"summary":{"format":"pdf","pageCount":null,"sheetCount":null,"sheetNames":[],)"
      R"("tableCount":0,"columnCount":0,"rowCount":0,"sectionCount":0,"tokenEstimate":0,)"
      R"("indexed":false},"sections":[{"sectionId":"","title":"Fees","level":0,)"
      R"("pageNumber":null,"tableIndices":[],"startUtf8":0,"endUtf8":28,"contentDigest":""}],)"
      R"("tables":[]})";
  EXPECT_EQ(expected[0].metadata_sha256, foundation::sha256_hex(metadata));
}

}  // namespace
}  // namespace vask::execution::documents::comparison
