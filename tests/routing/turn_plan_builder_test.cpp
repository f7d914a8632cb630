#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/routing_fixtures.hpp"
#include "routing/turn_plan.hpp"

namespace vask::routing {
namespace {

using testing::manifest_with;
using testing::valid_decision;
using testing::valid_snapshot;
using E = PlanEvidenceRequirement;

TurnDecision proposing(std::vector<std::string> ids, TurnMode mode = TurnMode::tool) {
  TurnDecision decision = valid_decision();
  decision.mode = mode;
  for (std::string& id : ids) decision.proposed_capabilities.push_back({std::move(id), "g1", {{0, 11}}});
  return decision;
}

const CapabilityManifest& manifest() {
  static const CapabilityManifest manifest = manifest_with(
      {"files.read", "files.write", "document.project.query", "web.public.research",
       "deliverables.export_financial_xlsx", "deliverables.export_executive_docx"});
  return manifest;
}

foundation::Result<TurnPlan> build(const TurnDecision& decision, TurnPlanInputs inputs = {}) {
  return build_turn_plan(valid_snapshot(), decision, std::move(inputs), {}, manifest(),
                         TurnNetworkPolicy::available);
}

TEST(TurnPlanBuilderTest, ClarificationIsRefusedBeforeAnythingElse) {
  TurnDecision clarify = proposing({"files.unknown"});
  clarify.reasoning_route = ReasoningRoute::clarify;
  EXPECT_EQ(build(clarify).error().message,
            "a clarification cannot be projected as an accepted turn plan");
}

TEST(TurnPlanBuilderTest, NativeEffectsAreSortedBoundAndEvidenced) {
  const auto plan = build(proposing({"files.write", "files.read", "files.write"}));
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->required_capability_ids, (std::vector<std::string>{"files.read", "files.write"}));
  ASSERT_EQ(plan->execution_bindings.size(), 2U);
  EXPECT_EQ(plan->execution_bindings[1].native_executor_id, "files.write.native.v1");
  EXPECT_EQ(plan->output_kind, TurnOutputKind::native_effect);
  EXPECT_EQ(plan->evidence_requirements, (std::vector<E>{E::content_model_receipt, E::native_receipt}));
  EXPECT_EQ(plan->provider_availability, valid_snapshot().provider_availability);
  EXPECT_TRUE(plan->digest());
}

TEST(TurnPlanBuilderTest, PublicResearchStaysProseWithSourceEvidence) {
  TurnPlanInputs inputs;
  inputs.evidence_authority = TurnEvidenceAuthority::public_research;
  inputs.public_retrieval_mode = TurnPublicRetrievalMode::multi_source_research;
  const auto plan = build(proposing({"document.project.query", "web.public.research"}), inputs);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->output_kind, TurnOutputKind::conversational_prose);
  EXPECT_EQ(plan->evidence_requirements,
            (std::vector<E>{E::content_model_receipt, E::native_receipt, E::public_sources}));
}

TEST(TurnPlanBuilderTest, RequestedFileNameSelectsTheOfficeExport) {
  struct Case {
    const char* filename;
    const char* message;  // empty: builds
  };
  const Case cases[] = {
      {"Q3 Plan.XLSX", ""},
      {"report.pdf", "the requested Office filename extension is unsupported"},
      {"a/b.docx", "the requested filename is invalid"},
      {" b.docx", "the requested filename is invalid"},
  };
  for (const Case& test : cases) {
    TurnPlanInputs inputs;
    inputs.requested_filename = test.filename;
    const auto plan = build(valid_decision(), inputs);
    if (std::string(test.message).empty()) {
      ASSERT_TRUE(plan) << plan.error().message;
      EXPECT_EQ(plan->required_capability_ids,
                std::vector<std::string>{"deliverables.export_financial_xlsx"});
      EXPECT_EQ(plan->output_kind, TurnOutputKind::office_deliverable);
      EXPECT_EQ(plan->output_schema_id, "vask.financial_xlsx_content.v1");
      EXPECT_EQ(plan->evidence_requirements.back(), E::verified_office_artifact);
    } else {
      ASSERT_FALSE(plan) << test.filename;
      EXPECT_EQ(plan.error().message, test.message);
    }
  }
}

TEST(TurnPlanBuilderTest, OutputKindAndReceiptFollowModeAndRoute) {
  const auto office_workflow =
      build(proposing({"deliverables.export_executive_docx"}, TurnMode::workflow));
  ASSERT_TRUE(office_workflow) << office_workflow.error().message;
  EXPECT_EQ(office_workflow->output_kind, TurnOutputKind::office_deliverable);

  TurnDecision deterministic_workflow = proposing({"files.read"}, TurnMode::workflow);
  deterministic_workflow.reasoning_route = ReasoningRoute::deterministic;
  const auto workflow = build(deterministic_workflow);
  ASSERT_TRUE(workflow) << workflow.error().message;
  EXPECT_EQ(workflow->output_kind, TurnOutputKind::workflow);
  EXPECT_EQ(workflow->evidence_requirements, std::vector<E>{E::native_receipt});

  TurnDecision deterministic_prose = proposing({"document.project.query"});
  deterministic_prose.reasoning_route = ReasoningRoute::deterministic;
  const auto prose = build(deterministic_prose);
  ASSERT_TRUE(prose) << prose.error().message;
  EXPECT_EQ(prose->output_kind, TurnOutputKind::conversational_prose);
  EXPECT_EQ(prose->evidence_requirements.front(), E::content_model_receipt);
}

TEST(TurnPlanBuilderTest, UnknownCapabilityAndFactReferences) {
  EXPECT_EQ(build(proposing({"files.gone"})).error().message,
            "the accepted capability is unavailable: files.gone");
  const std::string a = "fact_" + std::string(64, 'a');
  const std::string b = "fact_" + std::string(64, 'b');
  TurnPlanInputs inputs;
  inputs.trusted_fact_refs = {b, a, b};
  EXPECT_EQ(build(valid_decision(), inputs).value().trusted_fact_refs,
            (std::vector<std::string>{a, b}));
}

TEST(TurnPlanBuilderTest, FindsTheOneOfficeFileNameTypedInThePrompt) {
  struct Case {
    const char* prompt;
    const char* name;  // empty: none
    bool fails;
  };
  const std::string long_name = "Save " + std::string(295, 'x') + ".docx";
  const Case cases[] = {
      {R"(Write "Budget 2025.xlsx" now)", "2025.xlsx", false},
      {"Put it in (budget.xlsx).", "budget.xlsx", false},
      {"budget.xlsx and again budget.xlsx", "budget.xlsx", false},
      {"\xE2\x80\x9Cnotes.docx\xE2\x80\x9D please", "notes.docx", false},
      {"report.docx or Report.docx", "", true},
      {long_name.c_str(), "", false},
      {"no file here", "", false},
  };
  for (const Case& test : cases) {
    const auto found = exact_requested_office_filename(test.prompt);
    if (test.fails) {
      ASSERT_FALSE(found) << test.prompt;
      EXPECT_EQ(found.error().message, "multiple Office filenames require clarification");
    } else {
      ASSERT_TRUE(found) << test.prompt;
      EXPECT_EQ(found->value_or(""), test.name) << test.prompt;
    }
  }
}

}  // namespace
}  // namespace vask::routing
