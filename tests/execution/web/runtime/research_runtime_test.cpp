#include "execution/web/runtime/research_runtime.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/runtime/research_capability.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "web_runtime_fixture.hpp"

namespace vask::execution::web::runtime {
namespace {

using fixtures::answered;
using fixtures::card;
using foundation::Json;

struct ResearchCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

ResearchCall prepare(const planner::ResearchPlan& plan) {
  auto arguments = public_research_arguments(plan);
  EXPECT_TRUE(arguments.has_value());
  auto effect = public_research_effect(*arguments, "turn-1", "action-1", "key-1");
  EXPECT_TRUE(effect.has_value()) << effect.error().message();
  return {*arguments, *effect};
}

std::shared_ptr<const foundation::Clock> clock() {
  return std::make_shared<const foundation::SystemClock>();
}

TEST(ProviderPlanForResearch, MinimumCanonicalResultCountFollowsResultsAndRequestedCount) {
  struct Case {
    int max_results;
    std::optional<std::uint8_t> requested;
    std::uint64_t minimum;
  };
  for (const Case& c : {Case{5, std::nullopt, 1}, Case{5, 8, 8}, Case{1, 8, 3}}) {
    planner::ResearchPlan plan = fixtures::research_plan(3);
    plan.limits.max_results_per_query = static_cast<std::uint8_t>(c.max_results);
    plan.requested_candidate_count = c.requested;
    auto provider_plan = provider_plan_for_research(plan);
    ASSERT_TRUE(provider_plan.has_value());
    EXPECT_EQ(provider_plan->minimum_canonical_result_count, c.minimum);
  }
}

TEST(PublicResearchEffect, BindsPlanAndProviderPlanAndRefusesUnreadablePlans) {
  const ResearchCall prepared = prepare(fixtures::research_plan(4));
  EXPECT_EQ(prepared.effect.object_count, 4u);
  ASSERT_EQ(prepared.effect.canonical_resources.size(), 2u);
  EXPECT_EQ(prepared.effect.canonical_resources[0].resource_type, "public_research_plan");
  EXPECT_EQ(prepared.effect.canonical_resources[1].content_digest,
            provider_plan_for_research(fixtures::research_plan(4))->query_plan_digest);
  EXPECT_EQ(prepared.effect.destinations.size(), 4u);

  for (const Json& value : {Json::object(), Json{{"plan", nullptr}}}) {
    auto arguments = arguments::ResolvedExecutionArguments::create("web.public.research",
                                                                   kResearchOperation, value);
    auto effect = public_research_effect(*arguments, "t", "a", "k");
    ASSERT_FALSE(effect.has_value());
    EXPECT_EQ(effect.error().message(), "resolved arguments have an invalid research plan");
  }
}

TEST(PublicResearchExecutor, ThreeQueryPlanGivesAnOutputThatVerifiesAndReadsBack) {
  fixtures::CountingProviders providers{{
      answered({card("Museum hours", "https://museum.example/hours", "Open Monday to Friday.", 1)}),
      answered({card("City guide", "https://guide.example/museum", "The museum opens daily.", 1)}),
      answered({card("Museum hours", "https://museum.example/hours", "Open Monday to Friday.", 1)}),
  }};
  const PublicResearchExecutor executor(providers.table(), clock());
  const planner::ResearchPlan plan = fixtures::research_plan(3);
  const ResearchCall prepared = prepare(plan);

  auto result = executor.execute(prepared.effect, prepared.arguments);
  ASSERT_TRUE(result.has_value()) << result.error().code << ": " << result.error().message;
  auto output = foundation::read_json_value<planner::ResearchExecutionOutput>(*result);
  ASSERT_TRUE(output.has_value()) << output.error().message;
  EXPECT_EQ(foundation::write_json_value(*output), *result);
  EXPECT_EQ(output->evidence.size(), 3u);

  const PublicResearchVerifier verifier(clock());
  auto evidence = verifier.verify(prepared.effect, prepared.arguments, *result);
  ASSERT_TRUE(evidence.has_value());
  EXPECT_TRUE(evidence->verified) << foundation::write_json_value(evidence->observed).dump();

  // One evidence text edited afterwards no longer matches its result record.
  Json edited = *result;
  edited["evidence"][0]["source"]["text"] = "Open every day.";
  EXPECT_FALSE(verifier.verify(prepared.effect, prepared.arguments, edited)->verified);
  // The same output under a retrieval effect is not this capability's.
  effects::EffectDescriptorV0 other = prepared.effect;
  other.capability_id = "web.public.retrieve";
  EXPECT_FALSE(verifier.verify(other, prepared.arguments, *result)->verified);
}

TEST(PublicResearchExecutor, EffectFromAnotherPlanIsRefusedBeforeAnyRequest) {
  fixtures::CountingProviders providers{{answered({})}};
  const PublicResearchExecutor executor(providers.table(), clock());
  const ResearchCall prepared = prepare(fixtures::research_plan(3));
  const ResearchCall other = prepare(fixtures::research_plan(2));

  auto result = executor.execute(other.effect, prepared.arguments);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "public_research_provider_policy_mismatch");
  EXPECT_FALSE(result.error().outcome_unknown);
  EXPECT_EQ(*providers.calls, 0);
}

TEST(PublicResearchExecutor, ThirdDomainFailsCarryingTheFirstQueryLedger) {
  fixtures::CountingProviders providers{{
      answered({card("A", "https://alpha.example/a", "Alpha page text.", 1),
                card("B", "https://beta.example/b", "Beta page text.", 2)}),
      answered({card("C", "https://gamma.example/c", "Gamma page text.", 1)}),
  }};
  const PublicResearchExecutor executor(providers.table(), clock());
  const ResearchCall prepared = prepare(fixtures::research_plan(2, 2));

  auto result = executor.execute(prepared.effect, prepared.arguments);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "public_research_domain_capacity_exceeded");
  EXPECT_EQ(result.error().message,
            R"({"planId":"plan_one","failureCode":"public_research_domain_capacity_exceeded",)"
            R"("diagnostic":"canonical research domains exceed the maximum 2",)"
            R"("queryTerminalLedger":[{"queryId":"q1","terminalStatus":"completed_with_evidence",)"
            R"("attemptCount":1,"retrievedSourceCount":2}]})");
}

TEST(PublicResearchExecutor, OverfullSourceIsSkippedAndForumOnlyQueryHasNoResults) {
  std::string numbers = "Prices";
  for (int i = 1; i <= 17; ++i) numbers += " " + std::to_string(i * 3) + " euros,";
  fixtures::CountingProviders providers{{
      answered({card("Price list", "https://prices.example/list", numbers, 1),
                card("Museum hours", "https://museum.example/hours", "Open Monday to Friday.", 2)}),
      answered({card("Thread", "https://www.reddit.com/r/museums/1", "Opens mondays?", 1)}),
  }};
  const PublicResearchExecutor executor(providers.table(), clock());
  const ResearchCall prepared = prepare(fixtures::research_plan(2));

  auto result = executor.execute(prepared.effect, prepared.arguments);
  ASSERT_TRUE(result.has_value()) << result.error().code << ": " << result.error().message;
  auto output = foundation::read_json_value<planner::ResearchExecutionOutput>(*result);
  ASSERT_TRUE(output.has_value());
  ASSERT_EQ(output->evidence.size(), 1u);
  EXPECT_EQ(output->evidence[0].source.canonical_url, "https://museum.example/hours");
  EXPECT_EQ(output->query_terminal_ledger[0].retrieved_source_count, 2u);
  EXPECT_EQ(output->query_terminal_ledger[1].terminal_status,
            planner::ResearchQueryTerminalStatus::completed_no_results);
  EXPECT_EQ(output->query_terminal_ledger[1].retrieved_source_count, 0u);

  const PublicResearchVerifier verifier(clock());
  auto evidence = verifier.verify(prepared.effect, prepared.arguments, *result);
  ASSERT_TRUE(evidence.has_value());
  EXPECT_TRUE(evidence->verified) << foundation::write_json_value(evidence->observed).dump();
}

TEST(PublicResearchVerifier, UnreadableOutputIsUnverifiedEvidenceOfNulls) {
  const ResearchCall prepared = prepare(fixtures::research_plan(1));
  auto evidence = PublicResearchVerifier(clock()).verify(prepared.effect, prepared.arguments,
                                                         Json("not an output"));
  ASSERT_TRUE(evidence.has_value());
  EXPECT_FALSE(evidence->verified);
  EXPECT_EQ(evidence->observed, (Json{{"completionStatus", nullptr},
                                      {"failureCode", nullptr},
                                      {"coverage", nullptr},
                                      {"retrievalVerification", nullptr},
                                      {"providerCoordinatorReceiptDigest", nullptr}}));
}

}  // namespace
}  // namespace vask::execution::web::runtime
