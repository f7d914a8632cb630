#include "turns/pipeline/answer_execution.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "foundation/json_writer.hpp"
#include "turns/runtime/local_model_fixture.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using namespace runtime::runtime_test;

// The built-in model's capability selection answers the turn itself, with no tool.
struct AcceptedExecutionFixture : ::testing::Test {
  void SetUp() override {
    runtime = local.runtime;
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request = turn_request("turn_1");
    request.session_id = created->value.id;
    ActiveTurnControl control = turn_control();
    auto assembled = assemble_turn_context(runtime->store(), complete_setup(), request, control);
    ASSERT_TRUE(assembled) << assembled.error().diagnostic;
    context.emplace(std::get<TurnContext>(std::move(*assembled)));
    auto outcome = plan_turn(*runtime, runtime->store(), request, *context);
    ASSERT_TRUE(outcome) << outcome.error().diagnostic;
    planned.emplace(std::get<PlannedTurn>(std::move(*outcome)));
  }

  std::expected<AcceptedExecution, ChatTurnError> accept() {
    return accept_execution(runtime->store(), request, *context, *planned);
  }

  LocalModelRoot local{
      direct_answer_script("Blue light scatters most."), false,
      [](runtime::TurnRuntimeOptions& options) {
        options.start_router_engine = [](const routing::QwenWorkerConfig&)
            -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
          return foundation::fail("router_worker_spawn_failed", "no classifier in this test");
        };
      }};
  std::shared_ptr<runtime::TurnRuntime> runtime;
  SubmitChatTurnRequest request;
  std::optional<TurnContext> context;
  std::optional<PlannedTurn> planned;
};

TEST_F(AcceptedExecutionFixture, ThePlanBecomesExecutableForTheLocalAnswerModel) {
  auto accepted = accept();
  ASSERT_TRUE(accepted) << accepted.error().code << ": " << accepted.error().diagnostic;
  EXPECT_EQ(accepted->content_model_id, context->models.local_model_id);
  EXPECT_EQ(accepted->execution.content_model_id, context->models.local_model_id);
  EXPECT_EQ(accepted->execution.original_user_request, request.prompt);
  EXPECT_EQ(accepted->plan_digest, planned->plan.digest().value());
  const foundation::Json& plan = accepted->receipts.at("acceptedTurnPlan");
  EXPECT_EQ(plan.at("planDigest"), accepted->plan_digest);
  EXPECT_EQ(plan.at("plan"), foundation::write_json_value(planned->plan));
  // The selection that started the turn travels with the accepted plan.
  EXPECT_TRUE(accepted->receipts.contains("capabilitySelection"));
}

TEST_F(AcceptedExecutionFixture, WhatCannotBeResolvedEndsTheTurnWithItsCode) {
  struct Case {
    std::string name;
    std::function<void(AcceptedExecutionFixture&)> change;
    std::string code;
    std::string stage;
  };
  const Case cases[] = {
      {"a fact reference not among the chat's facts",
       [](auto& f) { f.planned->plan.trusted_fact_refs = {"fact_missing"}; },
       "data_trusted_fact_reference_missing", "trusted_fact_resolution"},
      {"a presented option picked by the selection",
       [](auto& f) {
         f.planned->start.selection.selection.prior_answer_reference = {
             selection::PriorAnswerReference::Kind::presented_selection_option, "fact_1", 2};
       },
       "turn_pipeline_unavailable", "trusted_fact_resolution"},
      {"a launcher turn carrying its clipboard",
       [](auto& f) { f.request.quick_launcher = QuickLauncherTurnBinding{7}; },
       "turn_pipeline_unavailable", "preflight"},
  };
  for (const Case& c : cases) {
    AcceptedExecutionFixture& fixture = *this;
    const PlannedTurn kept = *planned;
    const SubmitChatTurnRequest kept_request = request;
    c.change(fixture);
    auto accepted = accept();
    ASSERT_FALSE(accepted) << c.name;
    EXPECT_EQ(accepted.error().code, c.code) << c.name;
    EXPECT_EQ(accepted.error().stage, c.stage) << c.name;
    planned.emplace(kept);
    request = kept_request;
  }
}

}  // namespace
}  // namespace vask::turns::pipeline
