#include "turns/selection/tagged_continuation_contract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "turns/answers/autonomous_final_response.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

Json continuation_base() {
  Json contract = Json::object();
  contract["tools"] = Json::array();
  contract["outputSchema"] = Json{{"type", "object"}};
  contract["instructions"] = Json::array({"Propose one call."});
  return contract;
}

TEST(TaggedContinuationContract, FinalAnswerReplacesTheSecondAlternative) {
  const std::vector<AutonomousMessage> messages = {
      {AutonomousMessageRole::tool, R"({"result":"3 messages"})"}};
  const Json step = autonomous_tool_step_contract(continuation_base(), messages, true);
  const Json final_contract = answers::require_autonomous_final_response(step, false, std::nullopt);
  const Json contract = tagged_continuation_contract(continuation_base(), messages, std::nullopt);

  EXPECT_EQ(contract["outputSchema"]["oneOf"][0], step["outputSchema"]["oneOf"][0]);
  EXPECT_EQ(contract["outputSchema"]["oneOf"][1], final_contract["outputSchema"]);
  const Json& instructions = contract["instructions"];
  const std::size_t copied = final_contract["instructions"].size() - 1;
  ASSERT_EQ(instructions.size(), step["instructions"].size() + copied + 2);
  EXPECT_TRUE(instructions[instructions.size() - 1].get<std::string>().starts_with(
      "Observe the actual tool results."));
  EXPECT_TRUE(instructions[instructions.size() - 2].get<std::string>().starts_with(
      "Tool success does not by itself complete the user's request."));
  EXPECT_FALSE(contract.contains("responseShape"));
}

TEST(TaggedContinuationContract, ResponseShapeIsCarriedOver) {
  const answers::ResponseShapeV1 shape{answers::ResponseShapeKindV1::bullet_count, 3};
  const Json contract = tagged_continuation_contract(continuation_base(), {}, shape);
  ASSERT_TRUE(contract.contains("responseShape"));
  EXPECT_EQ(contract["responseShape"]["value"], 3);
}

}  // namespace
}  // namespace vask::turns::selection
