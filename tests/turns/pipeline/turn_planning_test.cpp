#include "turns/pipeline/turn_planning.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "execution/direct/direct_fixture.hpp"
#include "foundation/digest.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/runtime/local_model_fixture.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/runtime/turn_persistence.hpp"

namespace vask::turns::pipeline {
namespace {

using namespace runtime::runtime_test;

constexpr std::string_view kAnswer = "Blue light scatters most.";

// Without a built-in model file: a turn gets as far as the selection call.
struct PlanningFixture : ::testing::Test {
  void SetUp() override {
    runtime::TurnRuntimeOptions options = own_root.options();
    count_router_starts(options);
    start(own_root.make(std::move(options)), own_root);
  }

  void count_router_starts(runtime::TurnRuntimeOptions& options) {
    options.start_router_engine = [this](const routing::QwenWorkerConfig&)
        -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
      ++router_starts;
      return foundation::fail("router_worker_spawn_failed", "no classifier in this test");
    };
  }

  void start(std::shared_ptr<runtime::TurnRuntime> made, RuntimeRoot& events) {
    runtime = std::move(made);
    root = &events;
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request = turn_request("turn_1");
    request.session_id = created->value.id;
  }

  std::expected<PlanningOutcome, ChatTurnError> plan() {
    ActiveTurnControl control = turn_control();
    auto assembled = assemble_turn_context(runtime->store(), complete_setup(), request, control);
    if (!assembled) return std::unexpected(assembled.error());
    return plan_turn(*runtime, runtime->store(), request, std::get<TurnContext>(*assembled));
  }

  RuntimeRoot own_root;
  RuntimeRoot* root = nullptr;  // whose events the runtime logs
  std::shared_ptr<runtime::TurnRuntime> runtime;
  int router_starts = 0;
  SubmitChatTurnRequest request;
};

// The built-in model's capability selection answers a turn itself, with no tool.
struct AnsweringPlanningFixture : PlanningFixture {
  void SetUp() override {
    local.emplace(direct_answer_script(kAnswer), false,
                  [this](runtime::TurnRuntimeOptions& options) { count_router_starts(options); });
    start(local->runtime, local->root);
  }
  void TearDown() override { runtime.reset(); }

  std::optional<runtime::runtime_test::LocalModelRoot> local;
};

TEST_F(AnsweringPlanningFixture, AnOnDeviceTurnWithoutToolsIsPlannedAndItsRoutingStored) {
  auto first = plan();
  ASSERT_TRUE(first) << first.error().code << ": " << first.error().diagnostic;
  const auto& planned = std::get<PlannedTurn>(*first);
  EXPECT_EQ(planned.routed.target, routing::RoutingTarget::active_on_device);
  EXPECT_TRUE(planned.plan.required_capability_ids.empty());
  EXPECT_TRUE(planned.start.planning_receipt);
  EXPECT_EQ(planned.start.selection.final_response, kAnswer);
  EXPECT_EQ(planned.manifest.get("system.diagnostics"), nullptr);
  // A new chat is bound to the general assistant, whose turns keep the memory tools.
  EXPECT_NE(planned.manifest.get("memory.internal.read"), nullptr);
  EXPECT_EQ(router_starts, 0);
  auto stored = runtime::load_persisted_routing(runtime->store(), request, "turn_1");
  ASSERT_TRUE(stored && *stored);

  // The same turn run again after an interruption keeps the stored routing and the stored
  // selection: neither the router nor the content model is asked again.
  auto again = plan();
  ASSERT_TRUE(again) << again.error().code << ": " << again.error().diagnostic;
  EXPECT_EQ(std::get<PlannedTurn>(*again).routed, planned.routed);
  EXPECT_EQ(std::get<PlannedTurn>(*again).start.selection.final_response, kAnswer);
  const auto names = root->event_names();
  EXPECT_EQ(std::ranges::count(names, "turn.router_dispatched"), 1);
  EXPECT_EQ(std::ranges::count(names, "turn.capability_selection.context_bounded"), 1);
}

TEST_F(PlanningFixture, ATaggedTurnIsCheckedBeforeAnyModelOrRouting) {
  using explicit_tags::ExplicitTagId;
  using explicit_tags::ExplicitTagSource;
  // Drive capabilities exist, but this session has no Google Workspace connection.
  {
    auto tools = runtime->native_tools().write();
    ASSERT_TRUE(tools);
    using namespace execution::direct::testing;
    for (const std::string id : {"google.drive.search", "google.drive.read_file"}) {
      ASSERT_TRUE((*tools)->register_capability(
          routing::testing::descriptor(id), std::make_shared<FakeExecutor>(id + ".native.v1"),
          std::make_shared<FakeVerifier>(id + ".postcondition.v1")));
    }
  }
  const std::string digest = explicit_tags::explicit_tag_registry_digest();
  struct Case {
    const char* name;
    explicit_tags::ExplicitTagBindingV1 binding;
    const char* code;
  };
  const Case cases[] = {
      {"stale registry",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, std::string(64, 'a'),
        std::nullopt},
       "explicit_tag_registry_digest_mismatch"},
      {"unknown mod tag", {1, {}, ExplicitTagSource::user_explicit, digest, "mod.tag"},
       "mod_tag_unavailable"},
      {"mod tag with registry tags",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, digest, "mod.tag"},
       "turn_explicit_tag_binding_invalid"},
      {"tag hidden in this session",
       {1, {ExplicitTagId::drive}, ExplicitTagSource::user_explicit, digest, std::nullopt},
       "explicit_tag_capability_unavailable"},
      {"tag whose capabilities are not registered",
       {1, {ExplicitTagId::shortcuts}, ExplicitTagSource::user_explicit, digest, std::nullopt},
       "explicit_tag_capability_unavailable"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request.turn_id = "turn_tagged_" + std::to_string(++index);
    request.operation_id = "operation-" + request.turn_id;
    request.explicit_tag_binding = c.binding;
    auto outcome = plan();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().stage, "explicit_tag_validation");
    auto stored = runtime::load_persisted_routing(runtime->store(), request, request.turn_id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
  }
  EXPECT_EQ(router_starts, 0);
  const auto names = root->event_names();
  EXPECT_EQ(std::ranges::count(names, "turn.tagged_tool_path.stage"), 0);
  EXPECT_EQ(std::ranges::count(names, "turn.capability_selection.context_bounded"), 0);
}

TEST_F(PlanningFixture, AValidTaggedTurnAsksTheContentModelWithoutTheClassifier) {
  using explicit_tags::ExplicitTagId;
  // Diagnostics stay in the manifest of a turn tagged for diagnosis only.
  for (const ExplicitTagId tag : {ExplicitTagId::files, ExplicitTagId::diagnose}) {
    const std::string name(foundation::enum_text(tag));
    SCOPED_TRACE(name);
    request.turn_id = "turn_" + name;
    request.operation_id = "operation-" + request.turn_id;
    request.explicit_tag_binding = {1, {tag}, explicit_tags::ExplicitTagSource::user_explicit,
                                    explicit_tags::explicit_tag_registry_digest(), std::nullopt};
    // This chat's model file does not exist: the turn gets as far as the selection call.
    auto outcome = plan();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().stage, "local_model") << outcome.error().code;
    auto stored = runtime::load_persisted_routing(runtime->store(), request, request.turn_id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
  }
  EXPECT_EQ(router_starts, 0);
  std::vector<std::string> stages;
  for (const auto& event : root->events()) {
    if (event.event == "turn.tagged_tool_path.stage") stages.push_back(event.fields["stage"]);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"tag_parse", "capability_intersection", "tag_parse",
                                              "capability_intersection"}));
  EXPECT_EQ(root->last("turn.tagged_tool_path.stage")["effectEvidence"],
            foundation::sha256_hex(explicit_tags::explicit_tag_registry_digest()));
}

TEST(LocalBudget, FollowsTheRoutedTarget) {
  using routing::RoutingTarget;
  const system_hardware::LocalBudgets profile{2048, 1024, 2048, 3072};
  struct Case {
    RoutingTarget target;
    std::uint32_t profile_context;
    system_hardware::LocalBudgets expected;
  } cases[] = {
      {RoutingTarget::active_on_device, 2048, {10240, 1024, 2048, 3072}},
      {RoutingTarget::active_on_device, 4096, {10240, 1024, 2048, 3072}},
      {RoutingTarget::active_on_device, 16384, {16384, 1024, 2048, 3072}},
      {RoutingTarget::active_on_device, 65536, {32768, 1024, 2048, 3072}},
      {RoutingTarget::configured_cloud, 65536, {0, 8192, 16384, 16384}},
  };
  for (const Case& c : cases) {
    system_hardware::LocalBudgets given = profile;
    given.context_tokens = c.profile_context;
    const auto budget = local_budget_for(c.target, given);
    EXPECT_EQ(budget.context_tokens, c.expected.context_tokens);
    EXPECT_EQ(budget.tool_output_tokens, c.expected.tool_output_tokens);
    EXPECT_EQ(budget.answer_output_tokens, c.expected.answer_output_tokens);
    EXPECT_EQ(budget.structured_text_output_tokens, c.expected.structured_text_output_tokens);
  }
}

}  // namespace
}  // namespace vask::turns::pipeline
