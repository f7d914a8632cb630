#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "execution/diagnostics/diagnostics_capability.hpp"
#include "execution/direct/direct_fixture.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

void register_capability(TurnRuntime& runtime, const std::string& id) {
  using namespace execution::direct::testing;
  auto tools = runtime.native_tools().write();
  ASSERT_TRUE(tools);
  auto executor = std::make_shared<FakeExecutor>(id + ".native.v1");
  auto verifier = std::make_shared<FakeVerifier>(id + ".postcondition.v1");
  ASSERT_TRUE((*tools)->register_capability(routing::testing::descriptor(id), executor, verifier));
}

std::set<std::string> mod_capabilities(const routing::CapabilityManifest& manifest) {
  std::set<std::string> found;
  for (const auto& [id, descriptor] : manifest.descriptors()) {
    if (id.starts_with("mods.")) found.insert(id);
  }
  return found;
}

TEST(LocalModelWorkerIdentity, NormalisesArchitectureAndIgnoresThePath) {
  model_registry::LocalModelBinding first{"local_model_1", "  Gemma3\t", "/models/a.gguf",
                                          std::string(64, 'c'), false};
  model_registry::LocalModelBinding second = first;
  second.canonical_path = "/elsewhere/b.gguf";
  const auto identity = LocalModelWorkerIdentity::from(first);
  EXPECT_EQ(identity.architecture, "gemma3");
  EXPECT_EQ(identity, LocalModelWorkerIdentity::from(second));
  second.built_in = true;
  EXPECT_NE(identity, LocalModelWorkerIdentity::from(second));
}

TEST(TurnRuntime, DiagnosticsRunInATurnReportTheRuntimesOpenDatabase) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
  snapshot.source_labels.push_back({"explicit-tag:diagnose:v1", "native_explicit_tag_binding",
                                    "local_user", foundation::sha256_hex("diagnose")});
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  const auto call = execution::diagnostics::resolve("turn-1", "action-0", "k-1");
  auto tools = runtime->native_tools().read();
  ASSERT_TRUE(tools);
  auto ran = (*tools)->execute(snapshot, context, call.effect, call.arguments);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  const foundation::Json& database = (*ran->native_result)["database"];
  EXPECT_EQ(database["opened"], true) << database;
  EXPECT_EQ(database["errorCode"], nullptr) << database;
}

TEST(TurnRuntime, CapabilityManifestFiltersModCapabilitiesByBoundMods) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  for (const char* id : {"mods.asset.read", "mods.state.read", "mods.state.replace"}) {
    register_capability(*runtime, id);
  }
  const std::vector<VerifiedModCapabilities> verified{
      {"mod.alpha", {"mods.state.read"}},
      {"mod.beta", {"mods.asset.read", "mods.state.replace"}}};
  const std::set<std::string> all{"mods.asset.read", "mods.state.read", "mods.state.replace"};
  struct Case {
    ModAccess access;
    std::span<const VerifiedModCapabilities> mods;
    std::set<std::string> kept;
  } cases[] = {
      {{true, {}}, {}, all},
      {{false, {}}, verified, {}},
      {{false, {"mod.alpha"}}, verified, {"mods.state.read"}},
      {{false, {"mod.alpha", "mod.beta"}}, verified, all},
      {{false, {"mod.alpha"}}, {}, {}},
  };
  for (const Case& c : cases) {
    auto manifest = runtime->capability_manifest(c.access, c.mods, "turn-1");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(mod_capabilities(*manifest), c.kept);
  }
  auto tools = runtime->native_tools().read();
  EXPECT_EQ(mod_capabilities((*tools)->manifest()), all);
}

TEST(TurnRuntime, ShutdownStopsOnceAndCancelsTheRunningTurn) {
  RuntimeRoot root;
  std::promise<void> entered;
  TurnRuntimeOptions options = root.options();
  options.pipeline = [&](TurnRuntime&, const data::store::DataStore&,
                         const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                         ActiveTurnControl& control,
                         TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    entered.set_value();
    control.cancellation().wait_for(std::chrono::minutes(5));
    return std::unexpected(ChatTurnError::make("turn_cancelled", "execution", request.turn_id,
                                               "the active turn was cancelled"));
  };
  auto runtime = root.make(std::move(options));
  auto control = runtime->session_queue().register_active_turn("session-1", "turn_1");
  ASSERT_TRUE(control);
  auto turn = std::async(std::launch::async, [&] {
    return runtime->submit_with_control(complete_setup(), turn_request("turn_1"), *control);
  });
  entered.get_future().wait();

  runtime->shutdown_local_models();
  runtime->shutdown_local_models();

  ASSERT_EQ(turn.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(turn.get().error().code, "turn_cancelled");
  const auto names = root.event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "turn.local_models_stopped"), 1);
}

TEST(TurnRuntime, ShutdownGivesUpOnATurnThatIgnoresCancellation) {
  RuntimeRoot root;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TurnRuntimeOptions options = root.options();
  options.shutdown_lock_limit = std::chrono::milliseconds(200);
  options.pipeline = [&](TurnRuntime&, const data::store::DataStore&,
                         const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                         ActiveTurnControl&,
                         TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    entered.set_value();
    released.wait();
    return std::unexpected(ChatTurnError::make("turn_tool_failed", "execution", request.turn_id,
                                               "failed"));
  };
  auto runtime = root.make(std::move(options));
  auto turn = std::async(std::launch::async, [&] {
    auto control = turn_control();
    return runtime->submit_with_control(complete_setup(), turn_request(), control);
  });
  entered.get_future().wait();

  const auto started = std::chrono::steady_clock::now();
  runtime->shutdown_local_models();
  const auto waited = std::chrono::steady_clock::now() - started;

  EXPECT_LT(waited, std::chrono::seconds(5));
  const auto names = root.event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "turn.local_models_stopped"), 0);
  release.set_value();
  EXPECT_FALSE(turn.get());
}

TEST(TurnRuntime, HiddenIdleReleaseWithNothingLoadedReleasesNothing) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  EXPECT_EQ(runtime->suspend_hidden_idle_models(), false);
}

TEST(TurnRuntime, ProductCancellationIsRenewedAfterShutdown) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  const foundation::CancellationToken before = runtime->product_cancellation();
  runtime->shutdown_local_models();
  EXPECT_TRUE(before.is_cancelled());
  EXPECT_FALSE(runtime->product_cancellation().is_cancelled());
}

TEST(RuntimeActivityRecords, WriteCodesAndCountsAtTheirLevels) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  runtime->record_morning_briefing_failure("generate", "morning_briefing_failed", "aggregate");
  runtime->record_morning_briefing_aggregation(1500, 4, 4);
  runtime->record_project_document_answer_validation("json_invalid", 0, 3, std::nullopt);
  runtime->record_project_document_answer_validation("citations_invalid", 2, 3,
                                                     "citation_missing");

  const auto events = root.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].component, "briefing.engine");
  EXPECT_EQ(events[0].fields.dump(),
            R"({"action":"generate","code":"morning_briefing_failed","stage":"aggregate"})");
  EXPECT_EQ(events[1].fields.dump(), R"({"elapsedMs":1500,"sourceCount":4,"timedOutSources":4})");
  EXPECT_EQ(events[2].component, "documents.answer");
  EXPECT_EQ(events[2].fields.dump(),
            R"({"stage":"json_invalid","errorCode":null,"claimCount":0,"sourceCount":3})");
  EXPECT_EQ(events[3].fields["errorCode"], "citation_missing");
}

TEST(RuntimeActivityRecords, RespectTheThresholdAndAMissingLogger) {
  RuntimeRoot root;
  launch::ActivityLogSettings settings;
  settings.data_root = root.data_root();
  settings.threshold = launch::ActivityLogLevel::info;
  root.logger = launch::ActivityLogger::create(settings);
  auto runtime = root.make(root.options());
  runtime->record_project_document_answer_validation("sources_verified", 1, 1, std::nullopt);
  runtime->record_morning_briefing_aggregation(1, 1, 0);
  runtime->record_morning_briefing_failure("copy", "c", "s");
  EXPECT_EQ(root.event_names(),
            (std::vector<std::string>{"briefing.aggregation.completed", "briefing.failed"}));

  RuntimeRoot silent;
  TurnRuntimeOptions options = silent.options();
  options.activity_logger = nullptr;
  auto quiet = silent.make(std::move(options));
  quiet->record_morning_briefing_failure("memo", "c", "s");
  EXPECT_TRUE(silent.event_names().empty());
}

}  // namespace
}  // namespace vask::turns::runtime
