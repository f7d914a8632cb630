#include "turns/answers/tool_proposal_turn_error.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vask::turns::answers {
namespace {

using tool_proposals::ToolProposalError;

TEST(ToolProposalTurnError, CodesEachKind) {
  tool_proposals::ToolResolutionDiagnosticV1 diagnostic;
  diagnostic.code = "deliverable_sheet_rows_invalid";
  const std::pair<ToolProposalError, const char*> cases[] = {
      {ToolProposalError::invalid_arguments(), "turn_tool_arguments_invalid"},
      {ToolProposalError::invalid_research_plan("plan_object", std::nullopt),
       "turn_tool_arguments_invalid"},
      {ToolProposalError::invalid_arguments_at("$.rows", "type"), "turn_tool_proposal_invalid"},
      {ToolProposalError::invalid_output(), "turn_tool_proposal_invalid"},
      {ToolProposalError::invalid_transport_syntax("json_syntax"), "turn_tool_proposal_invalid"},
      {ToolProposalError::capability_not_accepted("files.read"),
       "turn_tool_capability_not_accepted"},
      {ToolProposalError::capability_unavailable("files.read"), "turn_tool_capability_unavailable"},
      {ToolProposalError::resolver_unavailable("files.read"), "turn_tool_resolver_unavailable"},
      {ToolProposalError::native_selection_required("files.read"),
       "turn_native_selection_required"},
      {ToolProposalError::native_path_unavailable(), "turn_native_authority_unavailable"},
      {ToolProposalError::resolution_failed(), "turn_tool_resolution_failed"},
      {ToolProposalError::deliverable_resolution_failed(diagnostic),
       "deliverable_sheet_rows_invalid"},
      {ToolProposalError::browser_required(), "turn_browser_required"},
      {ToolProposalError::browser_dom_reference_stale(), "turn_browser_reference_stale"},
      {ToolProposalError::browser_dom_observation_required(), "turn_browser_observation_required"},
      {ToolProposalError::remote_connection_required(), "turn_remote_connection_required"},
      {ToolProposalError::remote_capability_mismatch(), "turn_remote_capability_mismatch"},
      {ToolProposalError::local_mcp_connection_required(), "turn_local_mcp_connection_required"},
      {ToolProposalError::local_mcp_registry_stale(), "turn_local_mcp_refresh_required"},
  };
  for (const auto& [error, code] : cases) {
    const ChatTurnError turn_error = tool_proposal_error(error, "turn_1");
    EXPECT_EQ(turn_error.code, code) << error.debug_rendering();
    EXPECT_EQ(turn_error.stage, "tool_proposal");
    EXPECT_EQ(turn_error.diagnostic, error.sentence());
  }
}

}  // namespace
}  // namespace vask::turns::answers
