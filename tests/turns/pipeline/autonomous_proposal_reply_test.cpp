#include "turns/pipeline/autonomous_proposal_reply.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/pipeline/autonomous_envelope_binding.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/research/research_query_coverage_repair.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"
#include "turns/selection/autonomous_tool_step.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using tool_proposals::CapabilityToolProposalEnvelope;
using tool_proposals::ToolProposalError;
using tool_proposals::ToolProposalParseAttemptV2;

ToolProposalParseAttemptV2 envelope_of(std::string capability, Json arguments = Json::object()) {
  ToolProposalParseAttemptV2 attempt;
  attempt.outcome = CapabilityToolProposalEnvelope{1, "turn-5", {{capability, arguments}}};
  return attempt;
}

ToolProposalParseAttemptV2 refused(ToolProposalError error) {
  ToolProposalParseAttemptV2 attempt;
  attempt.outcome = std::unexpected(std::move(error));
  return attempt;
}

class ProposalReplyTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  ProposalReplyTest() {
    inputs.tagged = true;
    const Json contract{{"contract", "vask.model_tool_contract.v1"},
                        {"instructions", Json::array({"Propose the next tool call."})},
                        {"outputSchema", Json{{"type", "object"}}}};
    call.step = 2;
    call.attempt_label = "turn-5_step_2";
    call.contract_text = foundation::write_compact_json(contract);
    call.digests = answers::structured_contract_digests(call.contract_text);
    call.instructions = "Use the tool-role results.";
    call.output_token_limit = 2048;
    call.parse_proposals = [this](std::string_view text) {
      parsed.emplace_back(text);
      if (text == "explode") throw std::runtime_error("SECRET-MARKER");
      const auto found = script.find(std::string(text));
      return found == script.end() ? refused(ToolProposalError::invalid_output()) : found->second;
    };
  }

  AutonomousTurnInputs inputs{"turn-5", "list my notes", logger, completer, slots};
  AutonomousStepCall call;
  std::map<std::string, ToolProposalParseAttemptV2> script{
      {"good", envelope_of("files.list", Json{{"path", "notes"}})},
      {"not accepted", refused(ToolProposalError::capability_not_accepted("files.trash"))},
  };
  std::vector<std::string> parsed;
};

TEST_F(ProposalReplyTest, AValidReplyBecomesTheStepsBatch) {
  const auto calls = handle_tool_proposal_reply(inputs, call, "good");
  ASSERT_TRUE(calls) << calls.error().code;
  EXPECT_EQ(calls->assistant_text, "good");
  ASSERT_EQ(calls->proposals.size(), 1u);
  EXPECT_EQ(calls->proposals[0].capability_id, "files.list");
  EXPECT_TRUE(completer.requests.empty());
  const auto stages = events_named("turn.tagged_tool_path.stage");
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0]["fields"]["stage"], "argument_validation");
  EXPECT_EQ(stages[1]["fields"]["status"], "not_required");
}

TEST_F(ProposalReplyTest, ARejectedReplyIsRepairedOncePerTurn) {
  completer.answer("good");
  const auto calls = handle_tool_proposal_reply(inputs, call, "my SECRET-MARKER reply");
  ASSERT_TRUE(calls) << calls.error().code;
  EXPECT_EQ(calls->assistant_text, "good");
  ASSERT_EQ(completer.requests.size(), 1u);
  const auto& repair = completer.requests[0];
  EXPECT_EQ(repair.label, "turn-5_step_2_schema_reauthor_1");
  EXPECT_EQ(repair.stage, context_capacity::LocalInferencePhase::tool_proposal);
  EXPECT_EQ(repair.output_token_limit, 2048u);
  EXPECT_EQ((*foundation::read_json(repair.contract))["contract"],
            "vask.tool_proposal_structure_repair.v1");
  EXPECT_EQ(model_receipts().size(), 1u);
  const auto rejected = events_named("turn.tool_proposal_rejected");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0]["fields"]["invariantCode"], "invalid_output");
  EXPECT_EQ(rejected[0]["fields"]["attemptKind"], "initial");
  EXPECT_EQ(events_named("turn.tool_proposal_repair_basis").size(), 1u);
  for (const auto& event : events()) {
    EXPECT_EQ(foundation::write_compact_json(event).find("SECRET-MARKER"), std::string::npos);
  }

  // A later rejected step of the same turn fails at once, without a model call.
  const auto again = handle_tool_proposal_reply(inputs, call, "still wrong");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "turn_tool_proposal_invalid");
  EXPECT_EQ(completer.requests.size(), 1u);
}

TEST_F(ProposalReplyTest, ARepairRepeatingTheRejectedReplyIsSuppressed) {
  collections.update_completed_effects([](CompletedEffectSetV1& set) {
    set.schema_version = 1;
    set.effects.push_back({"r-1", "files.list", "k", "e", "v", {}, {}, {}});
  });
  completer.answer("same wrong reply");
  const auto calls = handle_tool_proposal_reply(inputs, call, "same wrong reply");
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().code, "turn_tool_repair_duplicate_suppressed");
  EXPECT_EQ(calls.error().diagnostic,
            "the one permitted structural repair repeated the rejected candidate");
  EXPECT_TRUE(calls.error().completed_effects);
  const auto events = events_named("turn.tool_proposal_duplicate_repair_suppressed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "warn");
  EXPECT_EQ(parsed.size(), 1u);  // the duplicate is never parsed
}

TEST_F(ProposalReplyTest, AReplyStillInvalidAfterItsRepairEndsTheStep) {
  completer.answer("different but wrong");
  const auto calls = handle_tool_proposal_reply(inputs, call, "wrong");
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().code, "model_arguments_invalid_after_repair");
  const auto rejected = events_named("turn.tool_proposal_rejected");
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[1]["fields"]["attemptKind"], "reauthorization");
  EXPECT_NE(rejected[1]["fields"]["contractDigest"], call.digests.contract_digest);
}

// A plan whose one proposition needs two domains and has one query.
execution::web::planner::ResearchPlan short_research_plan() {
  const std::string text =
      R"({"schemaVersion":1,"planId":"research_lyon","propositions":[{"propositionId":"p1",)"
      R"("obligationKind":"attribute","claim":"Lyon runs a tram network","required":true,)"
      R"("freshness":{"asOfDate":null,"maximumAgeDays":365},"sourceRequirement":)"
      R"({"minimumIndependentDomains":2,"minimumEvidenceRecords":1},"trustedFactRefs":[]}],)"
      R"("queries":[{"queryId":"q_001","query":"lyon tram network","propositionIds":["p1"]}],)"
      R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":3,"maxRetries":1,)"
      R"("totalTimeMs":30000}})";
  return *foundation::read_json_value<execution::web::planner::ResearchPlan>(
      *foundation::read_json(text));
}

class CoverageRepairTest : public ProposalReplyTest {
 protected:
  CoverageRepairTest() {
    script.emplace("short plan", refused(ToolProposalError::invalid_research_plan(
                                     "plan_semantics",
                                     R"({"semanticError":"e","semanticDetail":)"
                                     R"("proposition_query_count_below_domain_requirement",)"
                                     R"("planShape":null})")));
    call.recover_research_plan = [this](std::string_view text)
        -> tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan> {
      recovered.emplace_back(text);
      if (text != "short plan") return std::unexpected(ToolProposalError::invalid_output());
      return short_research_plan();
    };
    call.parse_query_coverage_repair = [this](std::string_view text,
                                              const execution::web::planner::ResearchPlan& frozen) {
      ToolProposalParseAttemptV2 attempt;
      attempt.outcome = runtime::parse_research_query_coverage_repair(
          text, frozen, "turn-5", clock, [](std::string_view envelope) {
            return tool_proposals::ToolProposalResult<CapabilityToolProposalEnvelope>(
                *foundation::read_json_value<CapabilityToolProposalEnvelope>(
                    *foundation::read_json(envelope)));
          });
      return attempt;
    };
  }

  foundation::SystemClock clock;
  std::vector<std::string> recovered;
};

TEST_F(CoverageRepairTest, APlanShortOfQueriesGetsOnlyItsMissingQueries) {
  const auto plan = short_research_plan();
  const std::string contract =
      foundation::write_compact_json(*runtime::require_research_query_coverage_repair(plan));
  const std::string digest =
      (*foundation::read_json(contract))["frozenPlanDigest"].get<std::string>();
  completer.answer(R"({"schemaVersion":1,"frozenPlanDigest":")" + digest +
                   R"(","querySlots":{"slot_0":["tram lines in lyon"]}})");

  const auto calls = handle_tool_proposal_reply(inputs, call, "short plan");
  ASSERT_TRUE(calls) << calls.error().code << " " << calls.error().diagnostic;
  ASSERT_EQ(calls->proposals.size(), 1u);
  const Json& queries = calls->proposals[0].arguments["plan"]["queries"];
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0]["queryId"], "q_001");
  EXPECT_TRUE(queries[1]["queryId"].get<std::string>().starts_with("repair_query_"));

  ASSERT_EQ(completer.requests.size(), 1u);
  EXPECT_EQ(completer.requests[0].contract, contract);
  EXPECT_EQ(completer.requests[0].task.size(), 345u);
  EXPECT_EQ(completer.requests[0].stage, context_capacity::LocalInferencePhase::research_repair);
  const auto requested = events_named("turn.research_query_coverage_repair.requested");
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0]["fields"]["contractBytes"], contract.size());
  EXPECT_EQ(requested[0]["fields"]["deficitCount"], 1);
  EXPECT_EQ(requested[0]["fields"]["missingQueryCount"], 1);
  const auto basis = events_named("turn.tool_proposal_repair_basis");
  ASSERT_EQ(basis.size(), 1u);
  EXPECT_EQ(basis[0]["fields"]["materialChangeCategory"], "research_query_coverage_contract");
  EXPECT_EQ(parsed, std::vector<std::string>{"short plan"});  // the repair has its own reader
}

TEST_F(CoverageRepairTest, AShortfallWhosePlanCannotBeRecoveredEndsWithoutARepairCall) {
  call.recover_research_plan = [](std::string_view) {
    return tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan>(
        std::unexpected(ToolProposalError::invalid_output()));
  };
  const auto calls = handle_tool_proposal_reply(inputs, call, "short plan");
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().code,
            answers::tool_proposal_error(script.at("short plan").outcome.error(), "turn-5").code);
  EXPECT_TRUE(completer.requests.empty());
}

TEST_F(CoverageRepairTest, ARepairAnswerForAnotherPlanFailsAfterTheRepair) {
  completer.answer(R"({"schemaVersion":1,"frozenPlanDigest":"0","querySlots":{"slot_0":["x"]}})");
  const auto calls = handle_tool_proposal_reply(inputs, call, "short plan");
  ASSERT_FALSE(calls);
  EXPECT_EQ(calls.error().code, "model_arguments_invalid_after_repair");
  const auto rejected = events_named("turn.tool_proposal_rejected");
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[1]["fields"]["parseStage"], "research_query_coverage_repair");
}

TEST_F(ProposalReplyTest, FinalFailuresAndParserFaultsAreNeverRepaired) {
  const auto refused_call = handle_tool_proposal_reply(inputs, call, "not accepted");
  ASSERT_FALSE(refused_call);
  EXPECT_EQ(refused_call.error().code, "turn_tool_capability_not_accepted");
  const auto faulted = handle_tool_proposal_reply(inputs, call, "explode");
  ASSERT_FALSE(faulted);
  EXPECT_EQ(faulted.error().code, "turn_tool_proposal_parser_panicked");
  EXPECT_TRUE(completer.requests.empty());
  EXPECT_FALSE(**slots.tool_proposal_repair_used.lock());
}

TEST_F(ProposalReplyTest, TheRequestedOfficeFileNameIsBoundOrRefused) {
  inputs.requested_filename = "Quarterly report.docx";
  const auto bound = bind_validated_envelope(
      inputs, 2, *envelope_of("deliverables.export_executive_docx").outcome, "initial", "reply",
      std::nullopt);
  ASSERT_TRUE(bound) << bound.error().code;
  EXPECT_EQ(bound->proposals[0].arguments["outputFilename"], "Quarterly report.docx");

  inputs.requested_filename = "Quarterly report.xlsx";
  const auto refused_bind = bind_validated_envelope(
      inputs, 2, *envelope_of("deliverables.export_executive_docx").outcome, "initial", "reply",
      std::nullopt);
  ASSERT_FALSE(refused_bind);
  EXPECT_EQ(refused_bind.error().code, "turn_model_plan_structure_mismatch");
}

TEST_F(ProposalReplyTest, ASourceBackedDocumentWithoutItsEvidenceIsRefusedWithAReceipt) {
  struct Case {
    bool research_context;
    bool effect_done;
    Json arguments;
    std::string code;
    DeliveryTierV1 tier;
  };
  const std::vector<Case> cases = {
      {true, false, Json::object(), "document_evidence_authority_incomplete",
       DeliveryTierV1::explained_stop},
      {true, true, Json::object(), "document_evidence_authority_incomplete",
       DeliveryTierV1::salvaged},
      {false, false, Json{{"sourceBackedDocument", true}},
       "source_backed_document_evidence_authority_missing", DeliveryTierV1::explained_stop},
  };
  for (const auto& c : cases) {
    testing::AutonomousFixture fresh;
    AutonomousTurnInputs turn{"turn-5", "write it", fresh.logger, fresh.completer, fresh.slots};
    if (c.research_context) **fresh.slots.projected_research_context.lock() = Json::object();
    if (c.effect_done) {
      fresh.collections.update_completed_effects([](CompletedEffectSetV1& set) {
        set.schema_version = 1;
        set.effects.push_back({"r-1", "web.public.research", "k", "e", "v", {}, {}, {}});
      });
    }
    const auto bound = bind_validated_envelope(
        turn, 3, *envelope_of("deliverables.export_executive_docx", c.arguments).outcome,
        "initial", "reply", std::nullopt);
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().code, c.code);
    EXPECT_EQ(bound.error().stage, "tool_proposal");
    ASSERT_TRUE(bound.error().delivery_receipt);
    EXPECT_EQ(bound.error().delivery_receipt->delivery_tier, c.tier);
    EXPECT_EQ(bound.error().delivery_receipt->terminal_code, c.code);
  }
  // A batch without a Word export skips evidence binding entirely.
  **slots.projected_research_context.lock() = Json::object();
  EXPECT_TRUE(bind_validated_envelope(inputs, 3, *envelope_of("files.list").outcome, "initial",
                                      "reply", std::nullopt));
}

TEST_F(ProposalReplyTest, AReconstructedProposalIsKeptUnderItsDigest) {
  tool_proposals::SchemaProjectionReconstructionReceiptV2 receipt;
  receipt.disposition = tool_proposals::SchemaProjectionReconstructionDispositionV2::reconstructed;
  auto envelope = *envelope_of("files.list", Json{{"path", "a"}}).outcome;
  const auto digest = selection::capability_tool_proposal_digest(envelope.proposals[0]);
  ASSERT_TRUE(bind_validated_envelope(inputs, 1, envelope, "initial", "reply", receipt));
  EXPECT_EQ((**slots.reconstruction_receipt_map.lock()).count(digest), 1u);
  EXPECT_EQ(collections.reconstruction_receipts().size(), 1u);

  envelope.proposals.clear();
  const auto empty = bind_validated_envelope(inputs, 1, envelope, "initial", "reply", receipt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, "turn_tool_proposal_missing");
  EXPECT_EQ(empty.error().diagnostic, "the reconstructed proposal envelope is empty");
}

}  // namespace
}  // namespace vask::turns::pipeline
