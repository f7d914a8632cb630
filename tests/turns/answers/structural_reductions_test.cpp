#include "turns/answers/structural_reductions.hpp"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace vask::turns::answers
