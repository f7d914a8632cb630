#include "turns/selection/tagged_invocation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::selection {
namespace {

using tool_proposals::ToolProposalError;

TEST(TaggedInvocation, ErrorsAreRepairableWithTheirPathAndCodeOrFatal) {
  struct Case {
    const char* name;
    ToolProposalError error;
    std::optional<TaggedRepairDiagnostics> diagnostics;
  };
  tool_proposals::ToolResolutionDiagnosticV1 deliverable;
  deliverable.code = "sheet_rows_missing";
  deliverable.field_path = "$.sheets[0].rows";
  const std::vector<Case> cases = {
      {"arguments without location", ToolProposalError::invalid_arguments(),
       TaggedRepairDiagnostics{{"$"}, {"invalid_arguments"}}},
      {"arguments at a location",
       ToolProposalError::invalid_arguments_at("$.to[0]", "type_mismatch"),
       TaggedRepairDiagnostics{{"$.to[0]"}, {"invalid_arguments"}}},
      {"invalid output", ToolProposalError::invalid_output(),
       TaggedRepairDiagnostics{{"$"}, {"invalid_output"}}},
      {"research plan not decoded", ToolProposalError::invalid_research_plan("plan_decode", {}),
       TaggedRepairDiagnostics{{"$"}, {"plan_decode"}}},
      {"research plan semantics", ToolProposalError::invalid_research_plan("plan_semantics", {}),
       std::nullopt},
      {"browser required", ToolProposalError::browser_required(), std::nullopt},
      {"typed deliverable", ToolProposalError::deliverable_resolution_failed(deliverable),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tagged_repair_diagnostics(c.error), c.diagnostics) << c.name;
  }
}

TEST(TaggedInvocation, VerdictKeepsWhatEachOutcomeNeeds) {
  using Attempt = TaggedInvocationAttempt<std::string, int>;
  const auto valid = validate_tagged_invocation(Attempt{std::string("call"), 7});
  ASSERT_TRUE(std::holds_alternative<ValidTaggedInvocation<std::string>>(valid));
  EXPECT_EQ(std::get<ValidTaggedInvocation<std::string>>(valid).invocation, "call");

  const auto repairable = validate_tagged_invocation(
      Attempt{std::unexpected(ToolProposalError::invalid_arguments()), 7});
  ASSERT_TRUE(std::holds_alternative<RepairableTaggedInvocation<int>>(repairable));
  EXPECT_EQ(std::get<RepairableTaggedInvocation<int>>(repairable).carried, 7);

  const auto fatal = validate_tagged_invocation(
      Attempt{std::unexpected(ToolProposalError::browser_required()), 7});
  ASSERT_TRUE(std::holds_alternative<FatalTaggedInvocation>(fatal));
  EXPECT_EQ(std::get<FatalTaggedInvocation>(fatal).error.diagnostic_code(), "browser_required");
}

}  // namespace
}  // namespace vask::turns::selection
