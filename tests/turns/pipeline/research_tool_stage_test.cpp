// A research turn's tool stage against the real web capabilities, whose searches reach a loopback
// HTTPS server standing in for the search provider: the model proposes a plain plan of two
// propositions (one needing two domains) and four queries over three origins, the evidence is
// bound, the answer may link only bound sources, and the turn's trusted facts state what was
// found with its citations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "execution/web/duckduckgo/duckduckgo_loopback.hpp"
#include "execution/web/duckduckgo/lite_page_fixtures.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/runtime/web_capabilities.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "turns/answers/completed_turn_facts.hpp"
#include "turns/answers/native_result_projection.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/research/research_fact_verifier.hpp"
#include "turns/research/research_query_coverage_repair.hpp"
#include "turns/tool_proposals/shell_web_resolution.hpp"
#include "turns/tool_proposals/shell_web_resolution_ports.hpp"

namespace vask::turns::pipeline::research_tool_stage_test {
namespace {

namespace ddg = execution::web::duckduckgo::fixtures;
using foundation::Json;
using tool_stage_test::ToolStageFixture;

constexpr std::string_view kAlpha = "https://alpha.example.com/trams";
constexpr std::string_view kBeta = "https://beta.example.org/network";
constexpr std::string_view kGamma = "https://gamma.example.net/tickets";

test_support::ScriptedReply cards(std::string_view url, std::string_view title,
                                  std::string_view snippet) {
  // The date makes the evidence fresh: a plan's freshness needs a dated source.
  return ddg::html_reply(ddg::lite_page(
      {{std::string(url), std::string(title), "Published May 2023 - " + std::string(snippet)}}));
}

// One page per query, in the plan's order: p1 is found on alpha and beta, p2 on two gamma pages.
std::vector<test_support::ScriptedReply> search_pages() {
  return {cards(kAlpha, "Lyon trams", "Lyon runs a tram network of eight lines."),
          cards(kBeta, "Lyon network", "The Lyon tram network serves the whole city."),
          cards(kGamma, "Ticket prices", "A single tram ticket in Lyon costs 2 euros."),
          cards("https://gamma.example.net/fares", "Fares", "Tram fares in Lyon start at 2 euros.")};
}

Json proposition(std::string_view key, std::string_view claim, int domains) {
  return {{"key", key},
          {"obligationKind", "attribute"},
          {"claim", claim},
          {"required", true},
          {"minIndependentDomains", domains},
          {"minEvidenceRecords", domains}};
}

Json query(std::string_view text, std::string_view key) {
  return {{"text", text}, {"propositionKeys", Json::array({key})}};
}

// The compact plain plan the model proposes; `queries` defaults to the four of the script.
Json plain_plan(Json queries = Json::array({query("lyon tram network", "p1"),
                                            query("lyon tram lines map", "p1"),
                                            query("lyon tram ticket price", "p2"),
                                            query("tcl single ticket cost", "p2")})) {
  return {{"objective", "Describe the Lyon tram network and its ticket price"},
          {"mode", "evidence_synthesis"},
          {"requestedCandidateCount", nullptr},
          {"comparisonPolicy", nullptr},
          {"propositions", Json::array({proposition("p1", "Lyon runs a tram network", 2),
                                        proposition("p2", "A tram ticket costs 2 euros", 1)})},
          {"queries", std::move(queries)}};
}

struct ResearchToolStage : ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    {
      auto tools = runtime->native_tools().write();
      ASSERT_TRUE(tools);
      execution::web::provider::PublicSearchSettings settings;
      settings.duckduckgo = ddg::loopback_settings(search, lookups);
      ASSERT_TRUE(execution::web::runtime::register_web_capabilities(
          **tools, std::make_shared<const visible_browser::VisibleBrowserManager>(), std::nullopt,
          settings));
    }
    use_file_tools();
    families.connect(tool_proposals::CapabilityFamily::public_web,
                     tool_proposals::public_web_family(
                         std::make_shared<tool_proposals::ProductPublicWebPort>()));
    request.operation_id = "operation-1";
    request.turn_id = "turn-1";
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.session_id = created->value.id;
  }

  std::expected<ToolStageOutcome, ChatTurnError> run(
      std::vector<std::string> capability_ids = {"web.public.research"}) {
    request.prompt = "How do the Lyon trams work and what does a ticket cost?";
    context.original_user_request = request.prompt;
    context.capability_ids = std::move(capability_ids);
    ActiveTurnControl control({}, std::make_shared<SteeringChannel>());
    runtime::TurnCollections collections;  // each run is a turn of its own
    ToolStageTurn turn{.runtime = *runtime,
                       .store = runtime->store(),
                       .request = request,
                       .context = turn_context,
                       .manifest = *manifest,
                       .snapshot = snapshot,
                       .plan = plan,
                       .execution = context,
                       .control = control,
                       .collections = collections};
    return run_tool_stage(turn, {attempts, families, environment});
  }

  void propose_plan(const Json& research_plan) {
    attempts.answer(Json{{"schemaVersion", 1},
                         {"proposals", Json::array({{{"capabilityId", "web.public.research"},
                                                     {"arguments", {{"plan", research_plan}}}}})}}
                        .dump());
  }
  void answer(std::string_view text) { attempts.answer(Json{{"finalResponse", text}}.dump()); }

  static std::string cited_answer() {
    return "Lyon runs a tram network ([trams](" + std::string(kAlpha) + "), [network](" +
           std::string(kBeta) + ")). A ticket costs 2 euros ([prices](" + std::string(kGamma) +
           ")).";
  }

  // The activity events named `event`, oldest first.
  std::vector<Json> logged(std::string_view event) const {
    std::vector<Json> found;
    std::ifstream log(runtime->activity_logger()->current_log_path());
    for (std::string line; std::getline(log, line);) {
      auto json = foundation::read_json(line);
      if (json && json->value("event", "") == event) found.push_back(std::move(*json));
    }
    return found;
  }

  // Whether the turn's last call asked to explain a failure with `code`. The explanation call
  // itself fails here, so the turn ends with the failure unexplained.
  bool explains(std::string_view code) const {
    if (attempts.requests.empty()) return false;
    const ToolProposalAttempt& last = attempts.requests.back();
    return last.label.ends_with("_failure_explanation") &&
           last.contract.find(code) != std::string::npos;
  }
  // The completed effects the failed turn kept, as its explanation counted them.
  std::uint64_t kept_effects() const {
    const auto failed = logged("turn.delivery_explanation_failed");
    return failed.empty() ? 0 : failed.back()["fields"].value("completedEffectCount", 0u);
  }
  void explanation() {
    attempts.fail(ChatTurnError::make("provider_unavailable", "synthesis", "turn", "down"));
  }

  test_support::LoopbackServer search{test_support::LoopbackScheme::https_self_signed, 0,
                                      ddg::kProviderHosts};
  std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
  testing::ScriptedCompleter attempts;
  SubmitChatTurnRequest request;
  TurnContext turn_context;
  routing::TurnPlan plan;
};

TEST_F(ResearchToolStage, APlainPlanBindsItsEvidenceAndTheFactsCiteIt) {
  search.serve_in_turn("/lite/", search_pages());
  propose_plan(plain_plan());
  answer(cited_answer());

  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
  EXPECT_EQ(search.request_count(), 4u);
  EXPECT_EQ(outcome->final_answer, cited_answer());
  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  const auto& receipt = outcome->native_receipts[0];
  EXPECT_EQ(receipt.capability_id, "web.public.research");
  EXPECT_EQ(receipt.status, execution::receipts::NativeReceiptStatus::success);
  ASSERT_TRUE(outcome->accepted_research_mapping);
  EXPECT_EQ((*outcome->accepted_research_mapping)["supportedPropositionIds"],
            Json::array({"p1", "p2"}));
  EXPECT_EQ(logged("turn.research_evidence_bound").size(), 1u);

  auto projected = answers::project_native_results(outcome->native_receipts, "turn-1");
  ASSERT_TRUE(projected) << projected.error().code;
  const answers::CompletedTurnFactInputs inputs{
      .request = request,
      .answer = *outcome->final_answer,
      .native_receipts = outcome->native_receipts,
      .public_sources = projected->public_sources,
      .research_mapping = &*outcome->accepted_research_mapping};
  auto facts =
      answers::trusted_fact_set_for_completed_turn(inputs, runtime::ResearchEvidenceFactVerifier{});
  ASSERT_TRUE(facts) << facts.error().code << ": " << facts.error().diagnostic;
  std::vector<std::string> propositions;
  std::set<std::string> citations;
  for (const auto& fact : facts->set.facts) {
    const auto& value = fact.value.alternative;
    using V = routing::facts::TrustedFactValue;
    if (const auto* p = std::get_if<V::ResearchProposition>(&value)) {
      propositions.push_back(p->proposition.proposition_id);
    }
    if (const auto* o = std::get_if<V::ResearchObservation>(&value)) {
      citations.insert(o->observation.citation_url);
    }
  }
  std::ranges::sort(propositions);
  EXPECT_EQ(propositions, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(citations,
            (std::set<std::string>{std::string(kAlpha), std::string(kBeta), std::string(kGamma),
                                   "https://gamma.example.net/fares"}));

  // The research facts hold only while the result, the mapping and the sources agree.
  const std::vector<execution::web::retrieval::PublicSourceEvidence> none;
  auto unsourced = inputs;
  unsourced.public_sources = none;
  Json unbound = *outcome->accepted_research_mapping;
  unbound["evidenceBindings"] = Json::array();
  auto unmapped = inputs;
  unmapped.research_mapping = &unbound;
  auto bare_receipts = outcome->native_receipts;
  bare_receipts[0].native_result.reset();
  auto resultless = inputs;
  resultless.native_receipts = bare_receipts;
  for (const auto& [refused, code] :
       {std::pair{unsourced, "turn_trusted_research_source_missing"},
        std::pair{unmapped, "turn_trusted_research_mapping_invalid"},
        std::pair{resultless, "turn_trusted_research_result_missing"}}) {
    auto failed =
        answers::trusted_fact_set_for_completed_turn(refused, runtime::ResearchEvidenceFactVerifier{});
    ASSERT_FALSE(failed) << code;
    EXPECT_EQ(failed.error().code, code);
  }
}

TEST_F(ResearchToolStage, AnAnswerLinkingUnboundSourcesIsRepairedOnceThenRefused) {
  const std::string links[] = {
      "[more](https://elsewhere.example.com/x)", "<https://elsewhere.example.com/x>",
      "https://elsewhere.example.com/x", "[more](HTTPS://ELSEWHERE.example.com/x)"};
  for (std::size_t i = 0; i < std::size(links); ++i) {
    const std::string& link = links[i];
    SCOPED_TRACE(link);
    // A turn of its own each time, so its research is searched anew rather than replayed.
    request.turn_id = "turn-link-" + std::to_string(i);
    context.decision.turn_id = request.turn_id;
    attempts.requests.clear();
    search.serve_in_turn("/lite/", search_pages());
    propose_plan(plain_plan());
    answer(cited_answer() + " See " + link + ".");
    answer(cited_answer() + " Also " + link + ".");
    explanation();

    auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(explains("turn_research_semantic_evidence_invalid"));
    EXPECT_EQ(kept_effects(), 1u);  // the research receipt stays with the failed turn
    ASSERT_EQ(attempts.requests.size(), 4u);
    EXPECT_TRUE(attempts.requests[2].label.ends_with("_final_response_repair"));
    EXPECT_TRUE(attempts.requests[3].label.ends_with("_failure_explanation"));
    // Four queries searched once; neither the repair nor a later turn of the same plan searches.
    EXPECT_EQ(search.request_count(), 4u);
  }
}

TEST_F(ResearchToolStage, APlanOneQueryShortIsRepairedWithOneQueryAndRunsAllFive) {
  Json queries = Json::array({query("lyon tram network", "p1"), query("lyon tram ticket price", "p2"),
                              query("tcl single ticket cost", "p2"),
                              query("tcl fares 2025", "p2")});
  auto pages = search_pages();
  pages.push_back(cards(kBeta, "Lyon network", "The Lyon tram network serves the whole city."));
  search.serve_in_turn("/lite/", std::move(pages));
  propose_plan(plain_plan(queries));
  // The repair answer is written against the digest the contract names.
  attempts.replies.emplace_back(std::string());
  answer(cited_answer());
  attempts.on_request = [this](const ToolProposalAttempt& call) {
    if (!call.label.ends_with("_schema_reauthor_1")) return;
    const Json contract = *foundation::read_json(call.contract);
    attempts.replies.front() =
        Json{{"schemaVersion", 1},
             {"frozenPlanDigest", contract["frozenPlanDigest"]},
             {"querySlots", {{"slot_0", Json::array({"lyon tram lines map"})}}}}
            .dump();
  };

  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
  ASSERT_GE(attempts.requests.size(), 2u);
  const Json contract = *foundation::read_json(attempts.requests[1].contract);
  EXPECT_EQ(contract["contract"], std::string(runtime::kResearchQueryCoverageRepairContract));
  EXPECT_EQ(contract["repairSlots"][0]["missingQueryCount"], 1);
  const auto output = foundation::read_json_value<execution::web::planner::ResearchExecutionOutput>(
      *outcome->native_receipts.at(0).native_result);
  ASSERT_TRUE(output);
  ASSERT_EQ(output->executed_queries.size(), 5u);
  EXPECT_EQ(output->executed_queries[0].query_id, "q_001");
  EXPECT_TRUE(output->executed_queries[4].query_id.starts_with("repair_query_"));
  EXPECT_EQ(search.request_count(), 5u);
}

TEST_F(ResearchToolStage, ASecondResearchProposalIsForbidden) {
  search.serve_in_turn("/lite/", search_pages());
  propose_plan(plain_plan());
  // Another tool is still open, so the next step may propose again.
  propose_plan(plain_plan());

  explanation();

  auto outcome = run({"web.public.research", "files.list"});
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(explains("turn_research_additional_execution_forbidden"));
  EXPECT_EQ(search.request_count(), 4u);
}

}  // namespace
}  // namespace vask::turns::pipeline::research_tool_stage_test
