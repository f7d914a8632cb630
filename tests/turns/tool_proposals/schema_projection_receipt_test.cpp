#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using Stage = SchemaProjectionValidationStageV2;
using Disposition = SchemaProjectionReconstructionDispositionV2;

SchemaProjectionReconstructionReceiptV2 opened_receipt() {
  SchemaProjectionReconstructionReceiptV2 receipt;
  receipt.capability_id = "deliverables.export_executive_docx";
  receipt.reconstruction_schema_sha256 = std::string(64, 'a');
  receipt.authoritative_schema_sha256 = std::string(64, 'a');
  receipt.input_sha256 = std::string(64, 'b');
  receipt.output_sha256 = std::string(64, 'b');
  receipt.validation_stages_completed = {Stage::transport_json};
  return receipt;
}

CapabilityToolProposalEnvelope xy_envelope() {
  CapabilityToolProposalEnvelope envelope;
  envelope.turn_id = "t";
  envelope.proposals.push_back({"a", foundation::read_json(R"({"y":1,"x":2})").value()});
  return envelope;
}

TEST(SchemaProjectionReceiptTest, CommittedReceiptBytesAreFixed) {
  SchemaProjectionReconstructionReceiptV2 receipt = opened_receipt();
  for (Stage stage : {Stage::schema_ownership, Stage::typed_parser, Stage::typed_parser,
                      Stage::capability_authority, Stage::authoritative_schema}) {
    receipt.record_stage(stage);
  }
  ASSERT_TRUE(receipt.commit_after_evidence_validation(xy_envelope()));
  ASSERT_TRUE(receipt.validate());
  const std::string text = foundation::write_compact_json(foundation::write_json_value(receipt));
  // Both texts and digests computed with sha256sum.
  EXPECT_EQ(text,
            "{\"schemaVersion\":2,\"capabilityId\":\"deliverables.export_executive_docx\","
            "\"reconstructionSchemaSha256\":\"" + std::string(64, 'a') +
                "\",\"authoritativeSchemaSha256\":\"" + std::string(64, 'a') +
                "\",\"inputSha256\":\"" + std::string(64, 'b') +
                "\",\"outputSha256\":"
                "\"da2afd5f317e4576764232414a45a5203de0bec8fbdcaf96e47dc1a6b9d805a9\","
                "\"disposition\":\"unchanged\",\"moveCount\":0,\"schemaMoves\":[],"
                "\"schemaPathsTruncated\":false,\"omittedSchemaPathCount\":0,"
                "\"omittedSchemaPathsTruncated\":false,\"validationStagesCompleted\":["
                "\"transport_json\",\"schema_ownership\",\"typed_parser\","
                "\"capability_authority\",\"authoritative_schema\",\"evidence_authority\"],"
                "\"effectBecameEligible\":true}");
  EXPECT_EQ(foundation::sha256_hex(text),
            "787e292771571ccf82ed1a4c1fd4869d22f6d9f3f9346ab0098d0611b772d0d2");
  EXPECT_EQ(foundation::read_json_value<SchemaProjectionReconstructionReceiptV2>(
                foundation::write_json_value(receipt)),
            receipt);
}

TEST(SchemaProjectionReceiptTest, RejectionsChooseTheirDisposition) {
  struct RejectCase {
    ToolProposalError error;
    Disposition disposition;
    const char* code;
    const char* path;
  };
  const RejectCase cases[] = {
      {ToolProposalError::invalid_arguments_at("$.proposals[0].arguments.x",
                                               "schema_projection_field_ambiguous"),
       Disposition::ambiguous, "schema_projection_field_ambiguous", "$.proposals[0].arguments.x"},
      {ToolProposalError::invalid_arguments_at("$.a", "required_field_missing"),
       Disposition::missing, "required_field_missing", "$.a"},
      {ToolProposalError::invalid_arguments_at("$", "schema_projection_field_unowned"),
       Disposition::unknown, "schema_projection_field_unowned", "$"},
      {ToolProposalError::invalid_arguments_at("$", "string_required"), Disposition::invalid,
       "string_required", "$"},
      {ToolProposalError::capability_not_accepted("deliverables.export_financial_xlsx"),
       Disposition::invalid, "capability_not_accepted", "$"},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.code);
    SchemaProjectionReconstructionReceiptV2 receipt = opened_receipt();
    receipt.output_sha256 = std::string(64, 'c');
    receipt.reject(c.error);
    EXPECT_EQ(receipt.disposition, c.disposition);
    EXPECT_EQ(receipt.failure_code, c.code);
    EXPECT_EQ(receipt.first_failing_path, c.path);
    EXPECT_EQ(receipt.output_sha256, receipt.input_sha256);
    EXPECT_TRUE(receipt.validate());
    if (c.disposition != Disposition::missing) {
      const auto before = receipt;
      EXPECT_EQ(receipt.commit_after_evidence_validation(xy_envelope()),
                std::unexpected(ToolProposalError::invalid_arguments()));
      EXPECT_EQ(receipt, before);
    }
  }
  SchemaProjectionReconstructionReceiptV2 limited = opened_receipt();
  limited.reject(ToolProposalError::invalid_arguments_at("$", "schema_projection_move_limit_exceeded"));
  EXPECT_EQ(limited.disposition, Disposition::invalid);
  EXPECT_TRUE(limited.schema_paths_truncated);
}

TEST(SchemaProjectionReceiptTest, InvariantsAndReading) {
  SchemaProjectionReconstructionReceiptV2 eligible_with_failure = opened_receipt();
  eligible_with_failure.record_stage(Stage::evidence_authority);
  eligible_with_failure.effect_became_eligible = true;
  EXPECT_TRUE(eligible_with_failure.validate());
  eligible_with_failure.failure_code = "x";
  EXPECT_FALSE(eligible_with_failure.validate());

  SchemaProjectionReconstructionReceiptV2 miscounted = opened_receipt();
  miscounted.move_count = 1;
  EXPECT_FALSE(miscounted.validate());
  SchemaProjectionReconstructionReceiptV2 cloned = opened_receipt();
  cloned.clone_change = SchemaProjectionCloneDigestsV2{std::string(64, 'c'), std::string(64, 'd')};
  EXPECT_TRUE(cloned.validate());
  cloned.clone_change->after_sha256 = cloned.clone_change->before_sha256;
  EXPECT_FALSE(cloned.validate());
  SchemaProjectionReconstructionReceiptV2 upper = opened_receipt();
  upper.input_sha256 = std::string(64, 'B');
  EXPECT_FALSE(upper.validate());

  foundation::Json written = foundation::write_json_value(opened_receipt());
  written.erase("omittedSchemaPathCount");
  written.erase("omittedSchemaPathsTruncated");
  EXPECT_EQ(foundation::read_json_value<SchemaProjectionReconstructionReceiptV2>(written),
            opened_receipt());
  written.erase("moveCount");
  EXPECT_FALSE(foundation::read_json_value<SchemaProjectionReconstructionReceiptV2>(written));

  SchemaProjectionReconstructionReceiptV2 bound = opened_receipt();
  bound.bind_authoritative_schema(std::string(64, 'D'));
  EXPECT_EQ(bound.authoritative_schema_sha256, std::string(64, 'd'));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
