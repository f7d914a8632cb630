#include "turns/tool_proposals/rejected_candidate_diagnostic.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/diagnostic_field_name.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json json(std::string_view text) { return *foundation::read_json(text); }

std::string object_with_members(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(100 + i) + "\":0";
  return text + "}";
}

TEST(RejectedCandidateDiagnosticTest, EmptyAnswerHasOnlyEmptyForms) {
  const auto diagnostic = rejected_candidate_shape_diagnostic("", "initial");
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(diagnostic)),
            "{\"schemaVersion\":1,\"attemptKind\":\"initial\",\"candidateSha256\":\""
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\","
            "\"rootJsonKind\":\"empty\",\"rootFieldNames\":[],\"rootFieldNamesTruncated\":false,"
            "\"rootTitleJsonKind\":null,\"rootTitleFieldNames\":[],\"proposalCount\":null,"
            "\"proposalShapes\":[],\"proposalShapesTruncated\":false,"
            "\"firstArgumentFieldNames\":[],\"sourceBackedDocumentFieldNames\":[],"
            "\"sourceBackedBlockCount\":null,\"sourceBackedBlockFieldNames\":[],"
            "\"expectedRootFieldNames\":[\"proposals\",\"schemaVersion\",\"turnId\"]}");
}

TEST(RejectedCandidateDiagnosticTest, RootKindOfTheCandidate) {
  const std::pair<std::string, std::string> cases[] = {
      {"  42 ", "number"},
      {"I cannot do that.", "invalid_json"},
      {"\"secret text\"", "string"},
      {"Sure: [1,2]", "array"},
      {" \n ", "empty"},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(rejected_candidate_shape_diagnostic(text, "initial").root_json_kind, kind) << text;
  }
}

TEST(RejectedCandidateDiagnosticTest, DescribesProposalsWithoutTheirValues) {
  std::string proposals;
  for (int i = 0; i < 9; ++i) proposals += (i ? "," : "") + std::string("{\"capabilityId\":\"x\"}");
  const std::string text =
      "Here you go: {\"title\":{\"a b\":1},\"proposals\":[{\"capabilityId\":\"files.read\","
      "\"arguments\":{\"sourceBackedDocument\":{\"blocks\":[{\"kind\":\"p\"},3],\"title\":\"S\"},"
      "\"path\":\"/home/me/private.txt\"}}," +
      proposals.substr(0, proposals.size()) + "]} thanks";
  const auto diagnostic = rejected_candidate_shape_diagnostic(text, "reauthorization");
  EXPECT_EQ(diagnostic.candidate_sha256, foundation::sha256_hex(text));
  EXPECT_EQ(diagnostic.root_json_kind, "object");
  EXPECT_EQ(diagnostic.root_field_names, (std::vector<std::string>{"proposals", "title"}));
  EXPECT_EQ(diagnostic.root_title_json_kind, "object");
  EXPECT_EQ(diagnostic.root_title_field_names,
            std::vector<std::string>{foundation::privacy_safe_diagnostic_field_name("a b")});
  EXPECT_EQ(diagnostic.proposal_count, 10U);
  ASSERT_EQ(diagnostic.proposal_shapes.size(), 8U);
  EXPECT_EQ(diagnostic.proposal_shapes[7].index, 7U);
  EXPECT_TRUE(diagnostic.proposal_shapes_truncated);
  EXPECT_EQ(diagnostic.first_argument_field_names,
            (std::vector<std::string>{"path", "sourceBackedDocument"}));
  EXPECT_EQ(diagnostic.source_backed_document_field_names,
            (std::vector<std::string>{"blocks", "title"}));
  EXPECT_EQ(diagnostic.source_backed_block_count, 2U);
  EXPECT_EQ(diagnostic.source_backed_block_field_names,
            (std::vector<std::vector<std::string>>{{"kind"}, {}}));
  const std::string written =
      foundation::write_compact_json(foundation::write_json_value(diagnostic));
  EXPECT_EQ(written.find("private"), std::string::npos);
  EXPECT_EQ(written.find("files.read"), std::string::npos);

  const auto array_root = rejected_candidate_shape_diagnostic("[{},{}]", "initial");
  EXPECT_EQ(array_root.proposal_count, 2U);
  EXPECT_FALSE(array_root.proposal_shapes_truncated);
}

TEST(RejectedCandidateDiagnosticTest, BoundedNamesSortLimitAndFlag) {
  const auto seventeen = bounded_diagnostic_field_names(json(object_with_members(17)));
  ASSERT_EQ(seventeen.names.size(), 16U);
  EXPECT_EQ(seventeen.names.front(), "m100");
  EXPECT_EQ(seventeen.names.back(), "m115");
  EXPECT_TRUE(seventeen.truncated);

  const std::string long_name(65, 'n');
  const auto long_one = bounded_diagnostic_field_names(json("{\"" + long_name + "\":1}"));
  EXPECT_EQ(long_one.names,
            std::vector<std::string>{foundation::privacy_safe_diagnostic_field_name(long_name)});
  EXPECT_TRUE(long_one.truncated);

  const auto accented = bounded_diagnostic_field_names(json("{\"caf\u00e9\":1}"));
  EXPECT_EQ(accented.names.front().rfind("opaque_field_", 0), 0U);
  EXPECT_FALSE(accented.truncated);

  // 40 accented letters: 80 bytes but 40 characters.
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\u00e9";
  EXPECT_FALSE(bounded_diagnostic_field_names(json("{\"" + wide + "\":1}")).truncated);
  EXPECT_TRUE(bounded_diagnostic_field_names(json("[1]")).names.empty());
}

TEST(RejectedCandidateDiagnosticTest, ShapeSignatureNamesKindsAndSafeUnknowns) {
  EXPECT_EQ(object_shape_signature(json("\"x\""), {"a"}), json("{\"type\":\"string\"}"));
  const Json signature =
      object_shape_signature(json("{\"b\":1,\"z\":true,\"1 word\":2}"), {"a", "b"});
  EXPECT_EQ(foundation::write_compact_json(signature),
            "{\"type\":\"object\",\"fields\":{\"b\":\"number\"},\"unknownFieldCount\":2,"
            "\"safeUnknownFields\":[\"z\"]}");
  EXPECT_EQ(object_shape_signature(json("{\"_x\":1,\"\":2,\"a-b_c\":3}"), {})["safeUnknownFields"],
            json("[\"\",\"a-b_c\"]"));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
