#include "turns/pipeline/tool_proposal_attempt.hpp"

#include <gtest/gtest.h>

#include "provider_catalog/built_in_providers.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using runtime::runtime_test::RuntimeRoot;

struct AttemptFixture : ::testing::Test {
  void SetUp() override { runtime = root.make(root.options()); }

  std::expected<ToolProposalAttemptReply, ChatTurnError> attempt(
      std::optional<routing::ContentModelTarget> target, std::string contract) {
    TurnContentModelAttempts attempts(
        ContentModelTurn{*runtime, runtime->store(), models, {}, "session-1", "turn-1", {},
                         credentials});
    ToolProposalAttempt call;
    call.target = target;
    call.label = "turn-1_step_1";
    call.contract = std::move(contract);
    call.task = "Read my notes.";
    return attempts.complete_tool_proposal_attempt_streaming(std::move(call), std::nullopt, {});
  }

  RuntimeRoot root;
  std::shared_ptr<runtime::TurnRuntime> runtime;
  runtime::SessionTurnContext models;
  std::shared_ptr<const credentials::CredentialBackend> credentials;
};

TEST_F(AttemptFixture, TheContractAndTheTargetAreCheckedBeforeAnyModelCall) {
  using routing::ContentModelTarget;
  struct Case {
    std::optional<ContentModelTarget> target;
    const char* contract;
    const char* code;
    const char* stage;
    const char* message;
  };
  const Case cases[] = {
      {ContentModelTarget::deterministic_native, "{", "turn_tool_contract_invalid",
       "tool_proposal", nullptr},
      {ContentModelTarget::active_on_device, R"({"contract":"x"})", "turn_tool_contract_invalid",
       "tool_proposal", "the tool proposal contract has no output schema"},
      {ContentModelTarget::deterministic_native, R"({"outputSchema":null})",
       "turn_tool_arguments_require_content_model", "tool_proposal",
       "typed tool arguments require the accepted content model"},
      {std::nullopt, R"({"outputSchema":{"type":"object"}})",
       "turn_tool_arguments_require_content_model", "tool_proposal", nullptr},
      {ContentModelTarget::configured_cloud, R"({"outputSchema":{"type":"object"}})",
       "turn_cloud_not_configured", "preflight",
       "the accepted cloud route has no exact configured provider and model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contract);
    auto reply = attempt(c.target, c.contract);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, c.code);
    EXPECT_EQ(reply.error().stage, c.stage);
    EXPECT_EQ(reply.error().turn_id, "turn-1");
    if (c.message) {
      EXPECT_EQ(reply.error().diagnostic, c.message);
    }
  }
}

TEST_F(AttemptFixture, ACloudProviderWithoutAStoredKeyIsNotConfiguredAtTheProposal) {
  models.cloud_model = runtime::ExactCloudModel{"openai", "gpt-4.1"};
  models.cloud_usable = true;
  credentials = std::make_shared<credentials::CredentialBackend>(
      root.keychain, std::make_shared<provider_catalog::BuiltInProviderDirectory>());
  auto reply = attempt(routing::ContentModelTarget::configured_cloud,
                       R"({"outputSchema":{"type":"object"}})");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().code, "turn_cloud_not_configured");
  EXPECT_EQ(reply.error().stage, "tool_proposal");
  EXPECT_EQ(reply.error().diagnostic, "provider credentials are not configured");
}

}  // namespace
}  // namespace vask::turns::pipeline
