#include "turns/pipeline/answer_cloud.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "turns/answers/cloud_answer_schema.hpp"

namespace vask::turns::pipeline {
namespace {

using cloud_transport::CloudTransportError;
using cloud_transport::CloudTransportErrorKind;
using foundation::Json;

TEST(CloudAnswerContractTest, TheEnvelopeInstructionReplacesThePlainAnswerOneAndTheOutputIsDescribed) {
  const std::string contract =
      R"({"contract":"vask.direct_answer.v1","instructions":["Answer the user directly.",)"
      R"("Return the model answer as natural language without internal protocol markers or )"
      R"(reasoning traces.","Use only standard Markdown."]})";

  const Json rewritten = foundation::read_json(cloud_answer_contract(contract)).value();

  EXPECT_EQ(rewritten.at("instructions"),
            Json({"Answer the user directly.",
                  "Put the complete natural-language answer, without reasoning traces, inside "
                  "finalResponse in the required JSON envelope.",
                  "Use only standard Markdown."}));
  const Json& output = rewritten.at("answerOutput");
  std::vector<std::string> members;
  for (const auto& [key, value] : output.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"instruction", "perspective", "schema"}));
  EXPECT_TRUE(output.at("instruction").get<std::string>().starts_with("Return finalResponse first"));
  EXPECT_EQ(output.at("schema"), answers::cloud_answer_schema());
  EXPECT_EQ(rewritten.at("contract"), "vask.direct_answer.v1");
}

TEST(CloudAnswerErrorTest, TransportFailuresMapToTheirTurnCodes) {
  struct Case {
    CloudTransportErrorKind kind;
    bool turn_cancelled;
    std::string code;
    std::string stage;
    bool remediated;
  };
  const Case cases[] = {
      {CloudTransportErrorKind::AirGapActive, false, "turn_air_gap_blocked", "cloud", true},
      {CloudTransportErrorKind::Cancelled, true, "turn_cancelled", "execution", false},
      // Stopped without the turn's cancellation: the completion failed.
      {CloudTransportErrorKind::Cancelled, false, "turn_cloud_completion_failed", "cloud", false},
      {CloudTransportErrorKind::ResponseUnreadable, false, "turn_cloud_completion_failed", "cloud",
       false},
  };
  for (const Case& c : cases) {
    const CloudTransportError transport(c.kind);
    const ChatTurnError error = cloud_completion_error(transport, c.turn_cancelled, "turn-1");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.stage, c.stage) << c.code;
    EXPECT_EQ(error.turn_id, "turn-1");
    if (c.remediated) {
      EXPECT_TRUE(error.user_action_required) << c.code;
    }
    EXPECT_EQ(error.remediation.has_value(), c.remediated) << c.code;
    if (c.code != "turn_cancelled") {
      EXPECT_EQ(error.diagnostic, transport.message());
    }
  }
  const ChatTurnError blocked = cloud_completion_error(
      CloudTransportError(CloudTransportErrorKind::AirGapActive), false, "turn-1");
  EXPECT_EQ(blocked.remediation->action, ChatTurnRemediationAction::disable_air_gap);
}

}  // namespace
}  // namespace vask::turns::pipeline
