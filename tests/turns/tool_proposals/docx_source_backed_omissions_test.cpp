#include "turns/tool_proposals/docx_source_backed_omissions.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json envelope_with(const Json& document) {
  return Json{{"proposals", Json::array({Json{{"capabilityId", "deliverables.export_executive_docx"},
                                              {"arguments", {{"sourceBackedDocument", document}}}}})}};
}

const Json kFullBlock = *foundation::read_json(
    R"j({"heading":"H","headingLevel":2,"paragraphs":[],"bullets":null,"claimKeys":[]})j");
const Json kFullSection = *foundation::read_json(
    R"j({"heading":"Sources","asOfStatement":null,"limitations":[],"placement":"end"})j");

TEST(DocxSourceBackedOmissionsTest, CompleteDocumentsOmitNothing) {
  const auto omissions = bounded_optional_source_backed_omissions(envelope_with(
      Json{{"blocks", Json::array({kFullBlock, kFullBlock})}, {"evidenceSection", kFullSection}}));
  EXPECT_EQ(omissions, SourceBackedOmissions{});
}

TEST(DocxSourceBackedOmissionsTest, BlocksThatAreNotArraysAddNothing) {
  for (const Json& blocks : {Json::object(), Json("text"), Json::array()}) {
    const auto omissions = bounded_optional_source_backed_omissions(
        envelope_with(Json{{"blocks", blocks}, {"evidenceSection", kFullSection}}));
    EXPECT_EQ(omissions.count, 0) << blocks;
  }
  const auto text_block = bounded_optional_source_backed_omissions(envelope_with(
      Json{{"blocks", Json::array({"a string"})}, {"evidenceSection", kFullSection}}));
  EXPECT_EQ(text_block.paths,
            (std::vector<std::string>{
                "$.proposals[0].arguments.sourceBackedDocument.blocks[0].heading",
                "$.proposals[0].arguments.sourceBackedDocument.blocks[0].headingLevel",
                "$.proposals[0].arguments.sourceBackedDocument.blocks[0].paragraphs",
                "$.proposals[0].arguments.sourceBackedDocument.blocks[0].bullets",
                "$.proposals[0].arguments.sourceBackedDocument.blocks[0].claimKeys"}));
}

TEST(DocxSourceBackedOmissionsTest, ManyOmissionsAreCountedAndCut) {
  const auto omissions = bounded_optional_source_backed_omissions(
      envelope_with(Json{{"blocks", Json::array({Json::object(), Json::object(), Json::object(),
                                                 Json::object(), Json::object(), Json::object(),
                                                 Json::object()})}}));
  EXPECT_EQ(omissions.count, 39);
  EXPECT_TRUE(omissions.truncated);
  ASSERT_EQ(omissions.paths.size(), 32u);
  EXPECT_EQ(omissions.paths.back(),
            "$.proposals[0].arguments.sourceBackedDocument.blocks[6].headingLevel");
  const auto no_document = bounded_optional_source_backed_omissions(Json::object());
  EXPECT_EQ(no_document.count, 4);
  EXPECT_EQ(no_document.paths.front(),
            "$.proposals[0].arguments.sourceBackedDocument.evidenceSection.heading");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
