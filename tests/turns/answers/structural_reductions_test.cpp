#include "turns/answers/structural_reductions.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "execution/postconditions/postcondition_fixture.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/verifiable_receipt_fixture.hpp"
#include "turns/persisted_turn_evidence.hpp"

namespace vask::turns::answers {
namespace {

using tool_proposals::SchemaProjectionReconstructionReceiptV2;

SchemaProjectionReconstructionReceiptV2 receipt(std::string capability, bool eligible) {
  SchemaProjectionReconstructionReceiptV2 r;
  r.capability_id = std::move(capability);
  r.effect_became_eligible = eligible;
  return r;
}

TEST(StructuralReductions, OneRepositionedThenOneOmittedPerEligibleReceipt) {
  auto moved = receipt("deliverables.export_executive_docx", true);
  moved.schema_moves = {{{}, "$.title", "$.document.title"}, {{}, "$.body", "$.document.body"}};
  moved.move_count = 2;
  moved.omitted_schema_paths = {"$.style"};
  moved.omitted_schema_path_count = 3;
  moved.omitted_schema_paths_truncated = true;
  auto ineligible = moved;
  ineligible.effect_became_eligible = false;
  auto nothing_changed = receipt("deliverables.export_financial_xlsx", true);

  const std::vector input{ineligible, moved, nothing_changed, moved};
  const auto reductions = structural_reductions_from_receipts(input);

  ASSERT_EQ(reductions.size(), 2u);
  EXPECT_EQ(reductions[0].kind, StructuralReductionKindV1::repositioned);
  EXPECT_EQ(reductions[0].affected_schema_paths,
            (std::vector<std::string>{"$.document.title", "$.document.body"}));
  EXPECT_EQ(reductions[0].affected_path_count, 2);
  EXPECT_EQ(reductions[1].kind, StructuralReductionKindV1::omitted);
  EXPECT_EQ(reductions[1].affected_path_count, 3);
  EXPECT_TRUE(reductions[1].paths_truncated);
  EXPECT_NE(reductions[0].receipt_sha256, reductions[1].receipt_sha256);
  for (const auto& reduction : reductions) {
    EXPECT_EQ(reduction.capability_id, "deliverables.export_executive_docx");
    EXPECT_TRUE(reduction.validate()) << reduction.receipt_sha256;
  }
}

TEST(StructuralReductions, OmittedCountIsAtLeastTheListedPaths) {
  auto r = receipt("files.read", true);
  r.omitted_schema_paths = {"$.a", "$.b"};
  r.omitted_schema_path_count = 0;
  const auto reductions = structural_reductions_from_receipts(std::vector{r});
  ASSERT_EQ(reductions.size(), 1u);
  EXPECT_EQ(reductions[0].affected_path_count, 2);
}

SchemaProjectionReconstructionReceiptV2 well_formed_receipt() {
  auto r = receipt("deliverables.export_executive_docx", true);
  r.reconstruction_schema_sha256 = std::string(64, 'a');
  r.authoritative_schema_sha256 = std::string(64, 'b');
  r.input_sha256 = std::string(64, 'c');
  r.output_sha256 = std::string(64, 'd');
  r.omitted_schema_paths = {"$.style"};
  r.omitted_schema_path_count = 1;
  r.validation_stages_completed = {
      tool_proposals::SchemaProjectionValidationStageV2::evidence_authority};
  return r;
}

ContentModelReceipt receipt_holding(foundation::Json planning) {
  ContentModelReceipt content;
  content.model_id = "gemma";
  content.receipt = std::move(planning);
  return content;
}

foundation::Json envelope_of(const SchemaProjectionReconstructionReceiptV2& r) {
  return {{"schemaVersion", 1}, {"receipts", {foundation::write_json_value(r)}}};
}

TEST(StructuralReductionReplay, RederivesTheReductionsFromThePersistedReceipts) {
  const auto r = well_formed_receipt();
  const auto derived = structural_reductions_from_receipts(std::vector{r});
  const foundation::Json nested = {
      {"finalResponse", {{"structuralNormalizationReceipts", envelope_of(r)}}}};
  auto recounted = derived;
  recounted.back().affected_path_count += 1;  // still well formed: a truncated list
  recounted.back().paths_truncated = true;
  foundation::Json nine_deep = {{"structuralNormalizationReceipts", envelope_of(r)}};
  for (int level = 0; level < 9; ++level) nine_deep = {{"finalResponse", nine_deep}};
  struct Case {
    const char* name;
    std::vector<StructuralReductionV1> stored;
    std::optional<ContentModelReceipt> content;
    std::string error;
  } cases[] = {
      {"nothing stored, nothing persisted", {}, std::nullopt, ""},
      {"stored without receipts", derived, std::nullopt,
       "structural reductions do not match their persisted reconstruction receipts"},
      {"receipts without a native effect", derived, receipt_holding(nested),
       "structural reduction is not bound to a verified native effect"},
      {"two envelopes", derived,
       receipt_holding({{"structuralNormalizationReceipts", envelope_of(r)},
                        {"toolProposal", {{"structuralNormalizationReceipts", envelope_of(r)}}}}),
       "multiple structural receipt envelopes are persisted"},
      {"a changed affected path count", recounted, receipt_holding(nested),
       "structural reductions do not match their persisted reconstruction receipts"},
      {"nine nesting levels", derived, receipt_holding(nine_deep),
       "structural receipt envelope nesting exceeds its bound"},
      {"unreadable envelope", derived,
       receipt_holding({{"structuralNormalizationReceipts", {{"schemaVersion", 1}}}}),
       "structural receipt envelope is invalid"},
  };
  for (const Case& c : cases) {
    auto checked = validate_structural_reductions_for_replay(c.stored, c.content, {});
    EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.name;
  }

  // The replay applies the receipt's own rules.
  auto late_failure = r;
  late_failure.failure_code = "late_failure";
  auto unchanged_clone = r;
  unchanged_clone.clone_change = tool_proposals::SchemaProjectionCloneDigestsV2{
      std::string(64, 'c'), std::string(64, 'c')};
  for (const auto& broken : {late_failure, unchanged_clone}) {
    ASSERT_FALSE(broken.validate());
    const foundation::Json bad = {{"structuralNormalizationReceipts", envelope_of(broken)}};
    auto refused = validate_structural_reductions_for_replay(derived, receipt_holding(bad), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "structural reconstruction receipt is invalid");
  }
}

TEST(StructuralReductionReplay, AcceptsReductionsBoundToAVerifiedEffectAfterARoundTrip) {
  auto r = well_formed_receipt();
  r.capability_id = execution::postconditions::test::kCapabilityId;
  CompletedTurnEvidenceParts parts;
  parts.structural_reductions = structural_reductions_from_receipts(std::vector{r});
  ASSERT_EQ(parts.structural_reductions.size(), 1u);
  parts.content_model_receipt = receipt_holding(
      {{"finalResponse", {{"structuralNormalizationReceipts", envelope_of(r)}}}});
  parts.native_receipts = {testing::verifiable_receipt("effect-1")};

  // The replay reads what the store holds: the evidence's JSON text, read back.
  const std::string stored =
      foundation::write_compact_json(to_json_value(completed_with_trusted_facts(parts)));
  auto evidence = read_persisted_turn_evidence(foundation::read_json(stored).value());
  ASSERT_TRUE(evidence) << evidence.error().message;
  auto checked = validate_structural_reductions_for_replay(
      evidence->structural_reductions, evidence->content_model_receipt, evidence->native_receipts);
  EXPECT_TRUE(checked) << checked.error();

  // The same evidence without its verified effect is refused.
  checked = validate_structural_reductions_for_replay(evidence->structural_reductions,
                                                      evidence->content_model_receipt, {});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "structural reduction is not bound to a verified native effect");
}

}  // namespace
}  // namespace vask::turns::answers
