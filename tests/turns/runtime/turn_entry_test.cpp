#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/digest.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/runtime/turn_identifiers.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;
using explicit_tags::ExplicitTagBindingV1;
using explicit_tags::ExplicitTagId;

ChatTurnResult completed_result(const SubmitChatTurnRequest& request) {
  ChatTurnResult result;
  result.turn_id = request.turn_id;
  result.decision.reasoning_route = routing::ReasoningRoute::cloud;
  result.decision.mode = routing::TurnMode::tool;
  result.routing_receipt.receipt_id = "route-000000000000000000000001";
  result.native_receipts.resize(2);
  result.explicit_tag_binding = request.explicit_tag_binding;
  return result;
}

ExplicitTagBindingV1 tags(std::vector<ExplicitTagId> ids) {
  ExplicitTagBindingV1 binding;
  binding.tags = std::move(ids);
  binding.registry_digest = std::string(64, 'b');
  return binding;
}

TEST(TurnEntry, RefusedRequestClosesWithExplainedStopAndNoStart) {
  RuntimeRoot root;
  std::atomic<int> pipeline_runs = 0;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [&](auto&&...) -> std::expected<ChatTurnResult, ChatTurnError> {
    ++pipeline_runs;
    return std::unexpected(ChatTurnError::make("x", "y", std::nullopt, "z"));
  };
  auto runtime = root.make(std::move(options));
  SubmitChatTurnRequest request = turn_request();
  request.prompt = std::string(16385, 'p');
  auto control = turn_control();

  auto outcome = runtime->submit_with_control(complete_setup(), request, control);

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_prompt_invalid");
  ASSERT_TRUE(outcome.error().delivery_receipt);
  EXPECT_EQ(outcome.error().delivery_receipt->capability_id, "turn.explanation");
  EXPECT_EQ(outcome.error().delivery_receipt->delivery_tier, DeliveryTierV1::explained_stop);
  EXPECT_EQ(outcome.error().delivery_receipt->terminal_code, "turn_prompt_invalid");
  EXPECT_EQ(pipeline_runs, 0);
  EXPECT_EQ(root.event_names(), std::vector<std::string>{"turn.delivery_terminal_closed"});
  EXPECT_EQ(root.last("turn.delivery_terminal_closed"),
            foundation::read_json(R"({"causeCode":"turn_prompt_invalid","deliveryTier":4,)"
                                  R"("completedEffectCount":0})")
                .value());
}

TEST(TurnEntry, ChecksSetupAndContactTagBeforeTheLock) {
  struct Case {
    const char* name;
    bool assistant_ready;
    bool completed;
    std::optional<ExplicitTagId> tag;
    const char* code;
  } cases[] = {
      {"contact without on-device model", false, true, ExplicitTagId::contact,
       "turn_contact_local_model_unavailable"},
      {"no tags, no on-device model", false, true, std::nullopt, "turn_setup_incomplete"},
      {"mail tag, no on-device model", false, true, ExplicitTagId::mail, "turn_setup_incomplete"},
      {"setup not completed", true, false, std::nullopt, "turn_setup_incomplete"},
      {"everything ready", true, true, ExplicitTagId::contact, "turn_pipeline_unavailable"},
  };
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  for (const Case& c : cases) {
    SubmitChatTurnRequest request = turn_request();
    if (c.tag) request.explicit_tag_binding = tags({*c.tag});
    startup::RuntimeSetupState setup = complete_setup();
    setup.assistant_model_ready = c.assistant_ready;
    setup.completed = c.completed;
    auto control = turn_control();
    auto outcome = runtime->submit_with_control(setup, request, control);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().code, c.code) << c.name;
    EXPECT_TRUE(outcome.error().delivery_receipt) << c.name;
  }
}

TEST(TurnEntry, TurnCancelledWhileWaitingForTheLockFailsAtOnce) {
  RuntimeRoot root;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> pipeline_runs = 0;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [&](TurnRuntime&, const data::store::DataStore&,
                         const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                         ActiveTurnControl&,
                         TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    if (++pipeline_runs == 1) {
      entered.set_value();
      released.wait();
    }
    return completed_result(request);
  };
  auto runtime = root.make(std::move(options));

  auto first = std::async(std::launch::async, [&] {
    auto control = turn_control();
    return runtime->submit_with_control(complete_setup(), turn_request("turn-1"), control);
  });
  entered.get_future().wait();
  foundation::CancellationToken token;
  auto second = std::async(std::launch::async, [&] {
    auto control = turn_control(token);
    return runtime->submit_with_control(complete_setup(), turn_request("turn-2"), control);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  token.cancel();

  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto cancelled = second.get();
  release.set_value();
  ASSERT_TRUE(first.get());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, "turn_cancelled");
  EXPECT_EQ(cancelled.error().stage, "execution");
  EXPECT_EQ(pipeline_runs, 1);
}

TEST(TurnEntry, ClosingPicksTheReceiptFromEffectsAndDisposition) {
  struct Case {
    const char* name;
    const char* code;
    const char* stage;
    bool completed_effect;
    DeliveryTierV1 tier;
    const char* capability;
    std::optional<std::string> terminal;
    int logged_tier;
  } cases[] = {
      {"after one effect", "turn_tool_failed", "execution", true, DeliveryTierV1::salvaged,
       "apple.notes.create", "turn_tool_failed", 3},
      {"model unavailable", "turn_air_gap_blocked", "routing", false,
       DeliveryTierV1::static_fallback, "turn.explanation", std::nullopt, 5},
      {"persistence", "data_storage_failed", "persistence", false,
       DeliveryTierV1::static_fallback, "turn.explanation", std::nullopt, 5},
      {"model usable", "turn_tool_failed", "execution", false, DeliveryTierV1::explained_stop,
       "turn.explanation", "turn_tool_failed", 4},
  };
  for (const Case& c : cases) {
    RuntimeRoot root;
    TurnRuntimeOptions options = root.options();
    options.pipeline = [&](TurnRuntime&, const data::store::DataStore&,
                           const startup::RuntimeSetupState&,
                           const SubmitChatTurnRequest& request, ActiveTurnControl&,
                           TurnCollections& collections)
        -> std::expected<ChatTurnResult, ChatTurnError> {
      if (c.completed_effect) {
        collections.update_completed_effects([](CompletedEffectSetV1& set) {
          CompletedEffectV1 effect;
          effect.capability_id = "apple.notes.create";
          effect.receipt_id = "receipt-1";
          set.schema_version = 1;
          set.effects.push_back(effect);
        });
      }
      return std::unexpected(ChatTurnError::make(c.code, c.stage, request.turn_id, "failed"));
    };
    auto runtime = root.make(std::move(options));
    auto control = turn_control();

    auto outcome = runtime->submit_with_control(complete_setup(), turn_request(), control);

    ASSERT_FALSE(outcome) << c.name;
    const ChatTurnError& error = outcome.error();
    ASSERT_TRUE(error.delivery_receipt) << c.name;
    EXPECT_EQ(error.delivery_receipt->delivery_tier, c.tier) << c.name;
    EXPECT_EQ(error.delivery_receipt->capability_id, c.capability) << c.name;
    EXPECT_EQ(error.delivery_receipt->terminal_code, c.terminal) << c.name;
    if (c.completed_effect) {
      EXPECT_FALSE(error.retry_safe) << c.name;
    }
    EXPECT_EQ(root.last("turn.delivery_terminal_closed")["deliveryTier"], c.logged_tier)
        << c.name;
    EXPECT_EQ(root.event_names(),
              (std::vector<std::string>{"turn.started", "turn.failed",
                                        "turn.delivery_terminal_closed"}))
        << c.name;
  }
}

TEST(TurnEntry, FailureCarriesTheReductionsOfItsReconstructionReceipts) {
  RuntimeRoot root;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [](TurnRuntime&, const data::store::DataStore&,
                        const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                        ActiveTurnControl&,
                        TurnCollections& collections)
      -> std::expected<ChatTurnResult, ChatTurnError> {
    tool_proposals::SchemaProjectionReconstructionReceiptV2 receipt;
    receipt.capability_id = "deliverables.export_executive_docx";
    receipt.effect_became_eligible = true;
    receipt.omitted_schema_paths = {"$.style"};
    receipt.omitted_schema_path_count = 1;
    collections.record_reconstruction_receipt(receipt);
    return std::unexpected(ChatTurnError::make("turn_tool_failed", "execution", request.turn_id,
                                               "failed"));
  };
  auto runtime = root.make(std::move(options));
  auto control = turn_control();

  auto outcome = runtime->submit_with_control(complete_setup(), turn_request(), control);

  ASSERT_FALSE(outcome);
  ASSERT_EQ(outcome.error().structural_reductions.size(), 1u);
  EXPECT_EQ(outcome.error().structural_reductions[0].affected_schema_paths,
            std::vector<std::string>{"$.style"});
}

TEST(TurnEntry, FailureThatCarriesAReceiptKeepsIt) {
  RuntimeRoot root;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [](TurnRuntime&, const data::store::DataStore&,
                        const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                        ActiveTurnControl&,
                        TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    auto receipt = DeliverableReductionReceiptV1::create(
        "deliverables.export_executive_docx", DeliveryTierV1::salvaged, {}, std::nullopt,
        "turn_tool_failed");
    if (!receipt) throw std::logic_error(receipt.error());
    return std::unexpected(ChatTurnError::make("turn_tool_failed", "execution", request.turn_id,
                                               "failed")
                               .with_delivery_receipt(*receipt));
  };
  auto runtime = root.make(std::move(options));
  auto control = turn_control();

  auto outcome = runtime->submit_with_control(complete_setup(), turn_request(), control);

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().delivery_receipt->capability_id, "deliverables.export_executive_docx");
  EXPECT_EQ(root.last("turn.delivery_terminal_closed")["deliveryTier"], 3);
}

TEST(TurnEntry, SuccessRecordsStartAndCompletionWithSortedTags) {
  RuntimeRoot root;
  std::vector<std::vector<ExplicitTagId>> seen_tags;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [&](TurnRuntime&, const data::store::DataStore&,
                         const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                         ActiveTurnControl&,
                         TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    seen_tags.push_back(request.explicit_tag_binding->tags);
    return completed_result(request);
  };
  auto runtime = root.make(std::move(options));
  for (auto order : {std::vector{ExplicitTagId::search, ExplicitTagId::mail},
                     std::vector{ExplicitTagId::mail, ExplicitTagId::search}}) {
    SubmitChatTurnRequest request = turn_request();
    request.explicit_tag_binding = tags(order);
    auto control = turn_control();
    ASSERT_TRUE(runtime->submit_with_control(complete_setup(), request, control));
  }

  const std::vector<ExplicitTagId> sorted{ExplicitTagId::mail, ExplicitTagId::search};
  EXPECT_EQ(seen_tags, (std::vector{sorted, sorted}));
  // sha256 of {"schemaVersion":1,"tags":["mail","search"],"source":"user_explicit",
  // "registryDigest":"bb...b"}, computed with sha256sum.
  const std::string binding_digest =
      foundation::sha256_hex(R"({"schemaVersion":1,"tags":["mail","search"],)"
                             R"("source":"user_explicit","registryDigest":")" +
                             std::string(64, 'b') + R"("})");
  std::vector<std::string> started_digests;
  for (const LoggedEvent& event : root.events()) {
    if (event.event == "turn.started") started_digests.push_back(event.fields["explicitTagBindingDigest"]);
  }
  EXPECT_EQ(started_digests, (std::vector{binding_digest, binding_digest}));
  const foundation::Json completed = root.last("turn.completed");
  EXPECT_EQ(completed["turnDigest"], foundation::sha256_hex("turn-1"));
  EXPECT_EQ(completed["status"], "completed");
  EXPECT_EQ(completed["route"], "cloud");
  EXPECT_EQ(completed["mode"], "tool");
  EXPECT_EQ(completed["routingReceiptId"], "route-000000000000000000000001");
  EXPECT_EQ(completed["nativeReceiptCount"], 2);
  EXPECT_EQ(completed["replayed"], false);
  EXPECT_EQ(root.last("turn.tagged_tool_path.stage")["stage"], "cleanup");
  EXPECT_EQ(root.last("turn.tagged_tool_path.stage")["status"], "passed");
}

TEST(TurnEntry, WithoutAPipelineTheTurnIsRefusedAsUnavailable) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  auto control = turn_control();
  auto outcome = runtime->submit_with_control(complete_setup(), turn_request(), control);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, kTurnPipelineUnavailable);
  EXPECT_EQ(root.last("turn.failed")["code"], kTurnPipelineUnavailable);
}

TEST(TurnIdentifiers, DeriveStableIdsFromTheTurn) {
  // Prefixes computed with Python's hashlib over "turn-1\0user" and "op-1\0automatic-title".
  EXPECT_EQ(message_id("turn-1", "user"), "message_9d0a719dc9189da05ed6fab5009d91ae_user");
  EXPECT_EQ(child_operation_id("op-1", "automatic-title"),
            "turn_3d489861067d0a4700fe77043b7c7541_automatic-title");
  EXPECT_NE(message_id("turn-1", "user").substr(8, 32),
            message_id("turn-1", "assistant").substr(8, 32));
}

TEST(TurnIdentifiers, CodesComputerUseErrorsByKind) {
  using Kind = computer_use::ComputerUseError::Kind;
  const std::pair<Kind, const char*> cases[] = {
      {Kind::accessibility_required, "turn_computer_accessibility_required"},
      {Kind::invalid_request, "turn_computer_execution_failed"},
      {Kind::no_observation, "turn_computer_execution_failed"},
      {Kind::stale_reference, "turn_computer_reference_stale"},
      {Kind::surface_changed, "turn_computer_reference_stale"},
      {Kind::target_unavailable, "turn_computer_target_unavailable"},
      {Kind::focus_unavailable, "turn_computer_focus_unavailable"},
      {Kind::secure_field, "turn_computer_secure_field"},
      {Kind::driver_failed, "turn_computer_execution_failed"},
      {Kind::postcondition_failed, "turn_computer_postcondition_failed"},
  };
  for (const auto& [kind, code] : cases) {
    const ChatTurnError error = computer_use_error({kind, ""}, "turn-1");
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.stage, "computer_use");
  }
  EXPECT_EQ(computer_use_error(computer_use::ComputerUseError::driver_failure("AX -25204"), "t")
                .diagnostic,
            "the native accessibility driver failed: AX -25204");
}

}  // namespace
}  // namespace vask::turns::runtime
