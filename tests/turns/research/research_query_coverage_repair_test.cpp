#include "turns/research/research_query_coverage_repair.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::ResearchPlan;
using foundation::Json;
using tool_proposals::CapabilityToolProposalEnvelope;
using tool_proposals::ToolProposalError;

class FixedClock final : public foundation::Clock {
 public:
  std::int64_t now_unix_ms() const override { return 1738281600000; }  // 2025-01-31
};

std::string proposition(std::string_view id, std::string_view kind, std::string_view claim,
                        int domains) {
  const std::string n = std::to_string(domains);
  return R"({"propositionId":")" + std::string(id) + R"(","obligationKind":")" +
         std::string(kind) + R"(","claim":")" + std::string(claim) +
         R"(","required":true,"freshness":{"asOfDate":"2025-01-30","maximumAgeDays":365},)"
         R"("geography":null,"timeframe":null,"sourceRequirement":{"minimumIndependentDomains":)" +
         n + R"(,"minimumEvidenceRecords":)" + n +
         R"(},"trustedFactRefs":[],"subjectId":null,"dimensionId":null,"observedValue":null})";
}

// A plain plan in its written form: p1 needs two domains and has one query.
const std::string kPlanText =
    R"({"schemaVersion":1,"planId":"research_lyon","candidates":[],"requestedCandidateCount":null,)"
    R"("selectionMode":null,"comparisonPolicy":null,"propositions":[)" +
    proposition("p1", "attribute", "Lyon runs a tram network", 2) + "," +
    proposition("p2", "measure", "A single tram ticket costs 2 euros", 1) +
    R"(],"queries":[{"queryId":"q_001","query":"Lyon tram network","propositionIds":["p1","p2"]},)"
    R"({"queryId":"q_002","query":"lyon tram ticket price","propositionIds":["p2"]}],)"
    R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":3,"maxRetries":1,)"
    R"("totalTimeMs":30000}})";
// sha256sum of kPlanText.
constexpr std::string_view kPlanDigest =
    "7d9ab147c0a21b1629f3780cc8ba97244e3a75f834e03260dbcb02151f8651e7";

ResearchPlan short_plan() {
  return *foundation::read_json_value<ResearchPlan>(*foundation::read_json(kPlanText));
}

// Reads the envelope as the tool-proposal parser would accept it, unchanged.
tool_proposals::ToolProposalResult<CapabilityToolProposalEnvelope> read_envelope(
    std::string_view text) {
  auto envelope = foundation::read_json_value<CapabilityToolProposalEnvelope>(
      *foundation::read_json(text));
  if (!envelope) return std::unexpected(ToolProposalError::invalid_output());
  return std::move(*envelope);
}

std::string answer_with(const std::string& slot_0, std::string_view digest = kPlanDigest) {
  return R"({"schemaVersion":1,"frozenPlanDigest":")" + std::string(digest) +
         R"(","querySlots":{"slot_0":)" + slot_0 + "}}";
}

TEST(ResearchQueryCoverageRepairContract, AsksForTheMissingQueriesOfTheFrozenPlan) {
  const ResearchPlan plan = short_plan();
  ASSERT_EQ(foundation::write_compact_json(foundation::write_json_value(plan)), kPlanText);
  const auto contract = require_research_query_coverage_repair(plan);
  ASSERT_TRUE(contract) << contract.error();
  const std::string digest(kPlanDigest);
  const std::string expected =
      R"({"contract":"vask.research_query_coverage_repair.v1","frozenPlanDigest":")" + digest +
      R"(","repairSlots":[{"slot":"slot_0","propositionIndex":0,"claim":"Lyon runs a tram network",)"
      R"("existingQueries":["Lyon tram network"],"requiredQueryCount":2,"missingQueryCount":1}],)"
      R"("forbiddenNormalizedQueryTexts":["lyon tram network","lyon tram ticket price"],"tools":[],)"
      R"("outputSchema":{"type":"object","additionalProperties":false,)"
      R"("required":["schemaVersion","frozenPlanDigest","querySlots"],"properties":{)"
      R"("schemaVersion":{"const":1},"frozenPlanDigest":{"const":")" + digest +
      R"("},"querySlots":{"type":"object","additionalProperties":false,"required":["slot_0"],)"
      R"("properties":{"slot_0":{"type":"array","minItems":1,"maxItems":1,"uniqueItems":true,)"
      R"("items":{"type":"string","minLength":1,"maxLength":500}}}}}},"instructions":[)"
      R"("Return only the schema-bound query coverage delta.",)"
      R"("The frozen plan is immutable. The slot metadata identifies the exact proposition that owns each array.",)"
      R"("Author every query string independently as a concise search-engine phrase for its slot's claim.",)"
      R"("Do not repeat any forbiddenNormalizedQueryTexts value after case and whitespace normalization.",)"
      R"("Do not return query IDs, proposition IDs, candidate names not present in the slot claim, dialogue, or an answer."]})";
  EXPECT_EQ(foundation::write_compact_json(*contract), expected);
}

ResearchPlan plan_with_deficits(std::size_t filler_queries) {
  ResearchPlan plan = short_plan();
  plan.propositions[0].source_requirement.minimum_independent_domains = 3;  // 2 missing
  plan.propositions[1].source_requirement.minimum_independent_domains = 3;  // 1 missing
  for (std::size_t i = 0; i < filler_queries; ++i) {
    plan.queries.push_back({"f" + std::to_string(i), "filler " + std::to_string(i), {"p3"}});
  }
  return plan;
}

TEST(ResearchQueryCoverageRepairContract, RefusesAPlanWithoutDeficitOrHeadroom) {
  ResearchPlan covered = short_plan();
  covered.propositions[0].source_requirement.minimum_independent_domains = 1;
  EXPECT_EQ(require_research_query_coverage_repair(covered).error(),
            "the research plan has no query coverage deficit");
  // Two and one missing queries: 38 queries leave room for two, 37 for three.
  EXPECT_EQ(require_research_query_coverage_repair(plan_with_deficits(36)).error(),
            "the research query coverage repair exceeds plan headroom");
  const auto fits = require_research_query_coverage_repair(plan_with_deficits(35));
  ASSERT_TRUE(fits) << fits.error();
  const Json& slots = (*fits)["outputSchema"]["properties"]["querySlots"]["properties"];
  EXPECT_EQ(slots["slot_0"]["minItems"], 2);
  EXPECT_EQ(slots["slot_1"]["maxItems"], 1);
  EXPECT_EQ((*fits)["repairSlots"][1]["propositionIndex"], 1);
}

TEST(ResearchQueryCoverageRepairAnswer, AppendsEachQueryUnderItsStableId) {
  const ResearchPlan frozen = short_plan();
  const FixedClock clock;
  const auto envelope = parse_research_query_coverage_repair(
      answer_with(R"(["tram lines in Lyon"])"), frozen, "turn-9", clock, read_envelope);
  ASSERT_TRUE(envelope) << envelope.error().diagnostic_code();
  EXPECT_EQ(envelope->turn_id, "turn-9");
  ASSERT_EQ(envelope->proposals.size(), 1u);
  EXPECT_EQ(envelope->proposals[0].capability_id, "web.public.research");
  const auto merged =
      foundation::read_json_value<ResearchPlan>(envelope->proposals[0].arguments["plan"]);
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->queries.size(), 3u);
  EXPECT_TRUE(research_plan_preserves_query_coverage_prefix(frozen, *merged));
  // sha256sum of the identity record written by hand.
  EXPECT_EQ(merged->queries[2].query_id,
            "repair_query_cf66eeeda1e6284255137b73ad8ea5fedbf891fd3c62c5fbcaa654a6548eaadd");
  EXPECT_EQ(merged->queries[2].query, "tram lines in Lyon");
  EXPECT_EQ(merged->queries[2].proposition_ids, std::vector<std::string>{"p1"});
}

TEST(ResearchQueryCoverageRepairAnswer, RefusesEveryAnswerThatIsNotExactlyTheDelta) {
  const std::string upper_digest = [] {
    std::string text(kPlanDigest);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  const std::string long_query(501, 'x');
  struct Case {
    std::string answer;
    std::string_view code;
  };
  const Case cases[] = {
      {"{\"schemaVersion\":1,", "research_query_coverage_invalid_transport_syntax"},
      {R"({"schemaVersion":1,"frozenPlanDigest":"x","querySlots":{},"note":1})", "invalid_output"},
      {R"({"schemaVersion":2,"frozenPlanDigest":")" + std::string(kPlanDigest) +
           R"(","querySlots":{"slot_0":["tram lines"]}})",
       "invalid_output"},
      {answer_with(R"(["tram lines"])", upper_digest), "invalid_output"},
      {answer_with("[]"), "invalid_output"},
      {answer_with(R"(["  "])"), "invalid_output"},
      {answer_with(R"(["  LYON   tram\tnetwork "])"), "invalid_output"},
      {R"({"schemaVersion":1,"frozenPlanDigest":")" + std::string(kPlanDigest) +
           R"(","querySlots":{"slot_1":["tram lines"]}})",
       "invalid_output"},
      {answer_with("[\"" + long_query + "\"]"), "research_enrichment_final_merged_plan_rejection"},
  };
  const ResearchPlan frozen = short_plan();
  const FixedClock clock;
  for (const Case& c : cases) {
    const auto parsed =
        parse_research_query_coverage_repair(c.answer, frozen, "turn-9", clock, read_envelope);
    ASSERT_FALSE(parsed) << c.answer;
    EXPECT_EQ(parsed.error().diagnostic_code(), c.code) << c.answer;
  }
}

TEST(ResearchQueryCoverageRepairAnswer, TwoSpellingsOfOneQueryInASlotAreRefused) {
  ResearchPlan frozen = short_plan();
  frozen.propositions[0].source_requirement.minimum_independent_domains = 3;
  const std::string digest = foundation::sha256_hex(
      foundation::write_compact_json(foundation::write_json_value(frozen)));
  const FixedClock clock;
  const auto parsed = parse_research_query_coverage_repair(
      answer_with(R"(["tram lines","Tram  Lines"])", digest), frozen, "turn-9", clock,
      read_envelope);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().diagnostic_code(), "invalid_output");
}

TEST(ResearchQueryCoverageRepairAnswer, APlanChangedByTheEnvelopeParserIsRefused) {
  const FixedClock clock;
  const auto rewriting = [](std::string_view text) {
    auto envelope = read_envelope(text);
    envelope->proposals[0].arguments["plan"]["queries"][0]["query"] = "lyon trams";
    return envelope;
  };
  const auto parsed = parse_research_query_coverage_repair(
      answer_with(R"(["tram lines in Lyon"])"), short_plan(), "turn-9", clock, rewriting);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().diagnostic_code(), "research_enrichment_immutable_plan_mutation");
  const auto refusing = [](std::string_view) {
    return tool_proposals::ToolProposalResult<CapabilityToolProposalEnvelope>(
        std::unexpected(ToolProposalError::capability_not_accepted("web.public.research")));
  };
  const auto refused = parse_research_query_coverage_repair(
      answer_with(R"(["tram lines in Lyon"])"), short_plan(), "turn-9", clock, refusing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ToolProposalError::capability_not_accepted("web.public.research"));
}

}  // namespace
}  // namespace vask::turns::runtime
