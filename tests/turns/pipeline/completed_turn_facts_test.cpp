#include "turns/pipeline/completed_turn_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "turns/selection/request_facts.hpp"

namespace vask::turns::pipeline {
namespace {

SubmitChatTurnRequest fact_request(std::string prompt) {
  SubmitChatTurnRequest request;
  request.operation_id = "operation-turn_facts";
  request.turn_id = "turn_facts";
  request.session_id = "chat_facts";
  request.prompt = std::move(prompt);
  return request;
}

std::vector<std::string> field_ids(const routing::facts::TrustedFactSet& set) {
  std::vector<std::string> ids;
  for (const auto& fact : set.facts) ids.push_back(fact.field_id);
  std::ranges::sort(ids);
  return ids;
}

TEST(CompletedTurnFacts, BindsTheAnswerToThePromptAndTheUsersNumbers) {
  const foundation::ManualClock clock(1'700'000'000'000);
  const auto request = fact_request("Revenue was 1,234.50 last year; what margin is that?");
  auto user_facts = selection::verified_decimal_user_facts(request.turn_id, request.prompt);
  ASSERT_EQ(user_facts.size(), 1u);
  auto facts = completed_turn_facts(request, user_facts, "About 12 percent.", clock);
  ASSERT_TRUE(facts) << facts.error().code;
  EXPECT_EQ(facts->set.session_id, "chat_facts");
  EXPECT_EQ(facts->set.origin_turn_id, "turn_facts");
  EXPECT_EQ(facts->set.created_at_ms, 1'700'000'000'000u);
  EXPECT_EQ(facts->digest, facts->set.digest().value());
  ASSERT_EQ(facts->set.facts.size(), 3u);
  std::vector<std::string> sources;
  const routing::facts::TrustedFact* output = nullptr;
  for (const auto& fact : facts->set.facts) {
    if (fact.field_id == "evidence_bound_model_output") {
      output = &fact;
    } else {
      sources.push_back(fact.provenance.source_digest);
    }
  }
  ASSERT_NE(output, nullptr);
  std::ranges::sort(sources);
  EXPECT_EQ(output->provenance.evidence_digests, sources);
}

TEST(CompletedTurnFacts, KeepsThePromptAloneOrAsItsDigest) {
  const foundation::ManualClock clock(1'700'000'000'000);
  struct Case {
    const char* name;
    std::string prompt;
    std::string answer;
    std::vector<std::string> fields;
  } cases[] = {
      {"blank answer", "Say nothing.", " \n ", {"user_prompt"}},
      {"prompt beyond a fact's bounds", std::string(70'000, 'p'), "Done.",
       {"evidence_bound_model_output", "user_prompt_digest"}},
  };
  for (const Case& c : cases) {
    auto facts = completed_turn_facts(fact_request(c.prompt), {}, c.answer, clock);
    ASSERT_TRUE(facts) << c.name << ": " << facts.error().code;
    EXPECT_EQ(field_ids(facts->set), c.fields) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::pipeline
