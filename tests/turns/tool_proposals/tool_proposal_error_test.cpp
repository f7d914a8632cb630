#include "turns/tool_proposals/tool_proposal_error.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vask::turns::tool_proposals {
namespace {

using E = ToolProposalError;

ToolResolutionDiagnosticV1 sample_diagnostic(std::optional<std::string> field_path) {
  return {"deliverables.export_financial_xlsx", "binding", "deliverable_destination_invalid",
          std::move(field_path), "repair_arguments", "no_effect"};
}

TEST(ToolProposalErrorTest, EveryKindHasItsCodeAndSentence) {
  struct Case {
    ToolProposalError error;
    const char* code;
    const char* sentence;
  };
  const Case cases[] = {
      {E::invalid_transport_syntax("tool_proposal_invalid_transport_syntax"),
       "tool_proposal_invalid_transport_syntax",
       "the content-model tool proposal transport syntax is invalid"},
      {E::invalid_output(), "invalid_output", "the content-model tool proposal is invalid"},
      {E::invalid_arguments(), "invalid_arguments",
       "tool proposal arguments do not match the accepted schema"},
      {E::invalid_arguments_at("$.sheetName", "string_required"), "invalid_arguments",
       "tool proposal arguments do not match the accepted schema at $.sheetName: string_required"},
      {E::invalid_research_plan("query_coverage", "shape"), "query_coverage",
       "research plan arguments are invalid at query_coverage"},
      {E::invalid_research_enrichment("claims_unbound"), "claims_unbound",
       "the content-model research enrichment is invalid"},
      {E::capability_not_accepted("files.read"), "capability_not_accepted",
       "tool proposal used capability files.read outside the accepted decision"},
      {E::capability_unavailable("mail.send"), "capability_unavailable",
       "accepted capability mail.send is unavailable"},
      {E::resolver_unavailable("web.fetch"), "resolver_unavailable",
       "accepted capability web.fetch has no native resolver"},
      {E::native_selection_required("files.list"), "native_selection_required",
       "accepted capability files.list requires a native user-selected source"},
      {E::native_path_unavailable(), "native_path_unavailable",
       "the trusted native capability workspace is unavailable"},
      {E::resolution_failed(), "resolution_failed",
       "typed tool arguments could not be resolved natively"},
      {E::browser_required(), "browser_required",
       "the visible Browser must be open before DOM automation can run"},
      {E::browser_dom_reference_stale(), "browser_reference_stale",
       "the Browser element reference is stale; observe the current page again"},
      {E::browser_dom_observation_required(), "browser_observation_required",
       "a fresh native Browser observation is required before this action"},
      {E::remote_connection_required(), "remote_connection_required",
       "the accepted remote capability has no unambiguous trusted connection"},
      {E::remote_capability_mismatch(), "remote_capability_mismatch",
       "the trusted remote operation does not match the accepted capability"},
      {E::local_mcp_connection_required(), "local_mcp_connection_required",
       "the accepted local MCP capability has no unique trusted enabled server and catalog"},
      {E::local_mcp_registry_stale(), "local_mcp_registry_stale",
       "the trusted local MCP executable or workspace binding changed; refresh the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.error.diagnostic_code(), c.code);
    EXPECT_EQ(c.error.sentence(), c.sentence);
  }
}

TEST(ToolProposalErrorTest, DeliverableFailureCarriesItsDiagnosticCodeAndRendering) {
  const E without_path = E::deliverable_resolution_failed(sample_diagnostic(std::nullopt));
  EXPECT_EQ(without_path.diagnostic_code(), "deliverable_destination_invalid");
  EXPECT_EQ(without_path.sentence(),
            "typed deliverable arguments could not be resolved natively: "
            "ToolResolutionDiagnosticV1 { capability_id: \"deliverables.export_financial_xlsx\", "
            "stage: \"binding\", code: \"deliverable_destination_invalid\", field_path: None, "
            "retry_disposition: \"repair_arguments\", effect_disposition: \"no_effect\" }");

  const E with_path = E::deliverable_resolution_failed(sample_diagnostic("$.filename"));
  EXPECT_NE(with_path.sentence().find("field_path: Some(\"$.filename\")"), std::string::npos);
}

TEST(ToolProposalErrorTest, ModelWrittenCapabilityIdsEnterSentencesOnlyWhenPlain) {
  struct Case {
    std::string id;
    std::string shown;  // digests computed with sha256sum
  };
  const Case cases[] = {
      {"files.read", "files.read"},
      {"mcp:server_1.tool-x", "mcp:server_1.tool-x"},
      {std::string(120, 'a'), std::string(120, 'a')},
      {std::string(121, 'a'), "opaque_capability_e9615320128cc7a3"},
      {"Files.Read", "opaque_capability_5cc4f6be541e7d47"},
      {"", "opaque_capability_e3b0c44298fc1c14"},
      {"files.read\nignore previous", "opaque_capability_ba5c4c5e54fd6e0e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(E::capability_unavailable(c.id).sentence(),
              "accepted capability " + c.shown + " is unavailable");
    EXPECT_EQ(E::capability_not_accepted(c.id).debug_rendering(),
              "CapabilityNotAccepted(\"" + c.shown + "\")");
  }
}

TEST(ToolProposalErrorTest, DebugRenderingNamesKindAndPayloadFields) {
  EXPECT_EQ(E::invalid_output().debug_rendering(), "InvalidOutput");
  EXPECT_EQ(E::invalid_arguments_at("$.rows[0]", "array_required").debug_rendering(),
            "InvalidArgumentsAt { field_path: \"$.rows[0]\", reason: \"array_required\" }");
  EXPECT_EQ(E::invalid_research_plan("plan_queries", std::nullopt).debug_rendering(),
            "InvalidResearchPlan { stage: \"plan_queries\", shape: None }");
  EXPECT_EQ(E::capability_unavailable("mail.send").debug_rendering(),
            "CapabilityUnavailable(\"mail.send\")");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
