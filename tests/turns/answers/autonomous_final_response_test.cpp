#include "turns/answers/autonomous_final_response.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"
#include "turns/answers/final_response_tasks.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

Json tool_message(const char* capability, const char* status) {
  return {{"role", "tool"},
          {"content", foundation::write_compact_json(
                          Json{{"capabilityId", capability}, {"status", status}})}};
}

TEST(AutonomousFinalResponse, ParsesFencedAndPlainAnswers) {
  struct Case {
    std::string answer;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"  ```json\n{\"finalResponse\":\" Done.\",\"evidenceDisposition\":\"complete\"}\n```  ",
       std::nullopt},
      {R"({"finalResponse":"a\tb\nc","evidenceDisposition":{"limited":null}})", std::nullopt},
      {R"(["Done.",null,"not_applicable"])", std::nullopt},
      {"```json```", "the final answer is not the required JSON object"},
      {"``````", "the final answer is not the required JSON object"},
      {"```", "the final answer JSON fence is incomplete"},
      {"```json\n{\"finalResponse\":\"x\"}", "the final answer JSON fence is incomplete"},
      {"```JSON\n{\"finalResponse\":\"x\",\"evidenceDisposition\":\"complete\"}\n```",
       "the final answer is not the required JSON object"},
      {R"({"finalResponse":"x","evidenceDisposition":"Complete"})",
       "the final answer is not the required JSON object"},
      {R"({"finalResponse":"x","evidenceDisposition":"complete","note":1})",
       "the final answer is not the required JSON object"},
      {R"(["x"])", "the final answer is not the required JSON object"},
      {R"({"finalResponse":"   ","evidenceDisposition":"complete"})",
       "the finalResponse text violates its structural bounds"},
      {R"({"finalResponse":"a\u0000b","evidenceDisposition":"complete"})",
       "the finalResponse text violates its structural bounds"},
      {R"({"finalResponse":"a\u007fb","evidenceDisposition":"complete"})",
       "the finalResponse text violates its structural bounds"},
      {R"({"finalResponse":"a\u0085b","evidenceDisposition":"complete"})",
       "the finalResponse text violates its structural bounds"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_autonomous_final_response(c.answer);
    if (c.error) {
      ASSERT_FALSE(parsed) << c.answer;
      EXPECT_EQ(parsed.error(), *c.error) << c.answer;
    } else {
      EXPECT_TRUE(parsed) << c.answer << ": " << parsed.error();
    }
  }
  const auto trimmed = parse_autonomous_final_response(cases[0].answer);
  EXPECT_EQ(trimmed->final_response, "Done.");
  EXPECT_EQ(parse_autonomous_final_response(cases[1].answer)->evidence_disposition,
            AutonomousFinalEvidenceDisposition::limited);
}

TEST(AutonomousFinalResponse, ContractInstructionsFollowTheTurn) {
  const Json two_memory_reads = {
      {"autonomousMessages",
       {Json{{"role", "user"}, {"content", "what did I save?"}},
        tool_message("memory.internal.read", "success"),
        tool_message("memory.internal.read", "success")}},
      {"recentConversation", Json::array()}};
  const Json loop_end = require_autonomous_final_response(two_memory_reads, true, std::nullopt);
  EXPECT_EQ(loop_end["instructions"].size(), 8u);  // 1-4, memory recall once, 6-8
  EXPECT_FALSE(loop_end.contains("personalContext"));
  EXPECT_EQ(loop_end["recentConversation"], Json::array());
  EXPECT_EQ(loop_end["tools"], Json::array());

  const Json embedded = require_autonomous_final_response(two_memory_reads, false, std::nullopt);
  EXPECT_EQ(embedded["instructions"].size(), 5u);  // memory-only: 1-5

  const Json mixed = {{"autonomousMessages",
                       {tool_message("memory.internal.read", "success"),
                        tool_message("files.list", "success")}},
                      {"personalContext", {{"name", "Sam"}}}};
  const Json continuation = require_autonomous_final_response(mixed, false, std::nullopt);
  EXPECT_EQ(continuation["instructions"].size(), 7u);
  EXPECT_EQ(foundation::write_compact_json(continuation).find("\"personalContext\""),
            foundation::write_compact_json(continuation).rfind("\"personalContext\""));

  const Json shaped = require_autonomous_final_response(
      Json::object(), true, ResponseShapeV1{ResponseShapeKindV1::sentence_count, 2});
  EXPECT_TRUE(shaped["outputSchema"]["properties"].contains("responseShapeEvidence"));
  EXPECT_EQ(shaped["autonomousMessages"], Json::array());
}

TEST(FinalResponseTasks, MemoryOnlyNeedsEveryToolResultToBeASuccessfulRead) {
  const std::pair<Json, bool> cases[] = {
      {Json{{"autonomousMessages", {tool_message("memory.internal.read", "success")}}}, true},
      {Json{{"autonomousMessages",
             {tool_message("memory.internal.read", "success"),
              tool_message("memory.internal.read", "failed")}}},
       false},
      {Json{{"autonomousMessages", {Json{{"role", "user"}, {"content", "hi"}}}}}, false},
      {Json{{"autonomousMessages", {Json{{"role", "tool"}, {"content", "not json"}}}}}, false},
      {Json{{"autonomousMessages", "none"}}, false},
  };
  for (const auto& [contract, expected] : cases) {
    EXPECT_EQ(memory_only_final_response(contract), expected) << contract;
  }
  const std::string task = memory_final_response_task("say \"hi\"");
  EXPECT_TRUE(task.starts_with(
      "Answer this request using the returned saved notes: \"say \\\"hi\\\"\". Notes are"));
}

}  // namespace
}  // namespace vask::turns::answers
