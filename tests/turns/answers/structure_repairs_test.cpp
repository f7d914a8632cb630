#include "turns/answers/structure_repairs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "support/temp_dir.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using tool_proposals::ToolProposalError;

TEST(StructureRepairs, ToolProposalRepairKeepsOnlyTheSchemaAndTheRejectedText) {
  const Json contract = {{"contract", "vask.model_work_plan.v1"},
                         {"tools", {"files.list"}},
                         {"outputSchema", nullptr}};
  const auto request = require_tool_proposal_structure_repair(contract, "invalid_output",
                                                              "$.proposals[0]", "{bad");
  ASSERT_TRUE(request);
  EXPECT_EQ(foundation::write_compact_json(request->at("repairBasis")),
            R"({"schemaVersion":1,"attempt":1,"stableFailureCode":"invalid_output",)"
            R"("firstFailingFieldPath":"$.proposals[0]","priorRejectedCandidate":"{bad"})");
  EXPECT_TRUE(request->at("outputSchema").is_null());
  EXPECT_FALSE(request->contains("tools"));
  EXPECT_EQ(request->at("instructions").size(), 7u);
  EXPECT_EQ(require_tool_proposal_structure_repair(Json::object(), "c", "p", "x").error(),
            "the tool proposal repair contract has no output schema");
  EXPECT_EQ(require_tool_proposal_structure_repair("text", "c", "p", "x").error(),
            "the tool proposal repair contract is not an object");
}

TEST(StructureRepairs, FinalAnswerRepairReplacesInPlaceAndAppendsTheRepair) {
  const Json contract = {{"contract", "vask.autonomous_final_response.v2"},
                         {"instructions", {"old"}},
                         {"outputSchema", {{"type", "object"}}}};
  const auto repaired = require_final_response_structure_repair(
      contract, "the final answer is not the required JSON object", "oops", {});
  ASSERT_TRUE(repaired);
  std::vector<std::string> keys;
  for (const auto& [key, value] : repaired->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contract", "instructions", "outputSchema", "tools",
                                            "structuralRepair"}));
  EXPECT_EQ(repaired->at("instructions").size(), 4u);
  EXPECT_EQ(repaired->at("structuralRepair")["priorModelResponse"], "oops");
  EXPECT_EQ(repaired->at("structuralRepair")["completedEffects"],
            (Json{{"schemaVersion", 0}, {"effects", Json::array()}}));
}

TEST(StructureRepairs, DuplicateMeansByteForByte) {
  EXPECT_TRUE(tool_proposal_repair_is_duplicate("{\"a\":1}", "{\"a\":1}"));
  EXPECT_FALSE(tool_proposal_repair_is_duplicate("{\"a\":1}", "{\"a\":1}\n"));
}

TEST(StructureRepairs, ArgumentShapeFailuresAfterRepairGetTheirOwnCode) {
  const auto semantic = [](const char* detail) {
    return ToolProposalError::invalid_research_plan(
        "plan_semantics", std::string(R"({"semanticDetail":")") + detail + R"("})");
  };
  const std::pair<ToolProposalError, bool> cases[] = {
      {ToolProposalError::invalid_output(), true},
      {ToolProposalError::invalid_arguments_at("$.rows", "type_mismatch"), true},
      {ToolProposalError::invalid_research_plan("plan_wrapper", std::nullopt), true},
      {semantic("required_proposition_has_no_query"), true},
      {semantic("duplicate_query_text"), false},
      {ToolProposalError::capability_not_accepted("files.delete"), false},
  };
  for (const auto& [error, shape_failure] : cases) {
    const ChatTurnError mapped = tool_proposal_error_after_repair(error, "turn-3");
    EXPECT_EQ(mapped.code == "model_arguments_invalid_after_repair", shape_failure)
        << error.debug_rendering();
    EXPECT_EQ(mapped.turn_id, "turn-3");
    if (shape_failure) {
      EXPECT_EQ(mapped.diagnostic, error.sentence());
    }
  }
}

TEST(StructureRepairs, DiagnosticReferenceTriesTheNestedPointerOnlyWhenTheFirstIsAbsent) {
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {Json{{"structuredOutput", {{"constraintPayloadSha256", "aa"}}}}, "aa"},
      {Json{{"receipt", {{"structuredOutput", {{"constraintPayloadSha256", "bb"}}}}}}, "bb"},
      {Json{{"structuredOutput", {{"constraintPayloadSha256", 5}}},
            {"receipt", {{"structuredOutput", {{"constraintPayloadSha256", "bb"}}}}}},
       std::nullopt},
      {Json("plain"), std::nullopt},
  };
  for (const auto& [receipt, expected] : cases) {
    EXPECT_EQ(structured_output_diagnostic_ref(receipt), expected) << receipt;
  }
  EXPECT_EQ(structured_output_diagnostic_ref(std::nullopt), std::nullopt);
}

TEST(StructureRepairs, ReconstructionReceiptIsCollectedAndLogged) {
  test_support::TempDir folder;
  launch::ActivityLogSettings settings;
  settings.data_root = folder.path();
  settings.threshold = launch::ActivityLogLevel::debug;
  const auto logger = launch::ActivityLogger::create(std::move(settings));
  std::vector<tool_proposals::SchemaProjectionReconstructionReceiptV2> collected;
  const tool_proposals::SchemaProjectionReconstructionReceiptV2 receipt;
  record_schema_projection_reconstruction_receipt(
      logger, "turn-4", 2, "initial", receipt,
      [&](tool_proposals::SchemaProjectionReconstructionReceiptV2 kept) {
        collected.push_back(std::move(kept));
      });
  EXPECT_EQ(collected.size(), 1u);
  std::ifstream log(logger->current_log_path());
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  const Json event = *foundation::read_json(line);
  EXPECT_EQ(event["event"], "turn.schema_projection_reconstruction_receipted");
  EXPECT_EQ(event["fields"]["modelStep"], 2);
  EXPECT_EQ(event["fields"]["receipt"], foundation::write_json_value(receipt));
}

}  // namespace
}  // namespace vask::turns::answers
