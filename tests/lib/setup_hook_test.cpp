#include "lib/setup_hook.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "data/store/data_store.hpp"
#include "foundation/json_reader.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/application_commands.hpp"
#include "lib/native_bootstrap.hpp"
#include "model_supply/model_supply.hpp"
#include "startup/startup_store.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::lib {
namespace {

using foundation::Json;

class SetupHookTest : public ::testing::Test {
 protected:
  SetupSettings settings(std::vector<BootstrapStage> stages = {}) {
    auto paths = platform::resolve_app_paths(platform::Environment(
        {{"VASK_ZELK2_ISOLATED_DATA_ROOT", (dir_.path() / "root").string()}}));
    EXPECT_TRUE(paths.has_value());
    SetupSettings result;
    result.paths = *paths;
    launch::ActivityLogSettings log;
    log.data_root = paths->data_root;
    result.activity_logger = launch::ActivityLogger::create(std::move(log));
    result.application_options = {1, 1, 1};
    result.stages = std::move(stages);
    return result;
  }

  std::unique_ptr<RunningApplication> start(SetupSettings with) {
    auto outcome = run_setup_hook(std::move(with));
    EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
    if (!outcome || !std::holds_alternative<std::unique_ptr<RunningApplication>>(*outcome)) {
      return nullptr;
    }
    return std::move(std::get<std::unique_ptr<RunningApplication>>(*outcome));
  }

  test_support::TempDir dir_;
};

TEST_F(SetupHookTest, MainWindowReadsTheSettledRuntimeStatus) {
  const auto failing = BootstrapStage{
      "database", [](BootstrapContext&) { return foundation::fail("store_failed", "no store"); }};
  struct Case {
    std::vector<BootstrapStage> stages;
    Json expected;
  };
  const std::vector<Case> cases = {
      {{}, Json{{"state", "ready"}, {"stage", nullptr}, {"code", nullptr}, {"message", nullptr}}},
      {{failing},
       Json{{"state", "failed"}, {"stage", "database"}, {"code", "store_failed"},
            {"message", "no store"}}},
  };
  for (const Case& c : cases) {
    auto running = start(settings(c.stages));
    ASSERT_NE(running, nullptr);
    running->wait_for_bootstrap();

    const desktop::Answer answer =
        running->application().invoke(kMainWindow, kGetNativeRuntimeStatus, Json::object());
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST_F(SetupHookTest, DatabaseStageOpensAndRegistersTheStoreOrFailsTheRuntime) {
  struct Case {
    bool database_path_is_a_folder;
    NativeRuntimeState state;
  };
  for (const Case c : {Case{false, NativeRuntimeState::ready}, Case{true, NativeRuntimeState::failed}}) {
    test_support::TempDir root;
    SetupSettings with = settings(native_bootstrap_stages());
    with.paths = *platform::resolve_app_paths(
        platform::Environment({{"VASK_ZELK2_ISOLATED_DATA_ROOT", root.path().string()}}));
    if (c.database_path_is_a_folder) {
      std::filesystem::create_directories(root.path() / "vask-zelk2.sqlite");
    }
    auto running = start(std::move(with));
    ASSERT_NE(running, nullptr);
    running->wait_for_bootstrap();

    const NativeRuntimeStatus status = running->runtime_status();
    EXPECT_EQ(status.state, c.state) << status.message.value_or("");
    const auto store = running->application().handle().state<data::store::DataStore>();
    if (c.state == NativeRuntimeState::ready) {
      ASSERT_NE(store, nullptr);
      EXPECT_EQ(store->database_path(), root.path() / "vask-zelk2.sqlite");
    } else {
      EXPECT_EQ(store, nullptr);
      EXPECT_EQ(status.stage, std::string(kDatabaseStage));
      EXPECT_TRUE(status.code.has_value() && !status.code->empty());
    }
  }
}

TEST_F(SetupHookTest, RecordsApplicationStartedInTheActivityLog) {
  auto running = start(settings());
  ASSERT_NE(running, nullptr);
  const std::string log = test_support::read_text_file(dir_.path() / "root" / "diagnostics" /
                                                       "activity-v1.jsonl");
  auto line = foundation::read_json(log.substr(0, log.find('\n')));
  ASSERT_TRUE(line.has_value()) << log;
  EXPECT_EQ((*line)["component"], "launch");
  EXPECT_EQ((*line)["event"], "application.started");
}

TEST_F(SetupHookTest, RegistersTheSetupJourneyStoreOfTheDataRoot) {
  std::filesystem::create_directories(dir_.path() / "root");
  ASSERT_TRUE(test_support::write_completed_setup_state(dir_.path() / "root").has_value());
  auto running = start(settings());
  ASSERT_NE(running, nullptr);

  auto store = running->application().handle().state<startup::StartupStore>();
  ASSERT_NE(store, nullptr);
  auto state = store->runtime_setup_state();
  ASSERT_TRUE(state.has_value()) << state.error().message;
  EXPECT_TRUE(state->completed);
}

TEST_F(SetupHookTest, TheTurnRuntimeLoadsModelsFromTheManagedModelSupply) {
  // A model supply of its own, as --clean-setup gives: the user's model folder stays unused.
  test_support::TempDir elsewhere;
  auto supply = model_supply::built_in_model_supply_settings(elsewhere.path());
  ASSERT_TRUE(supply.has_value()) << supply.error().message;
  supply->manifest = model_supply::read_model_manifest(R"({"schemaVersion":1,"artifacts":[
      {"id":"assistant.gemma-4-e2b.q4_0","fileName":"clean.gguf",
       "sha256":null,"byteLength":null}]})")
                         .value();
  SetupSettings with = settings(native_bootstrap_stages());
  with.model_supply = *supply;
  auto running = start(std::move(with));
  ASSERT_NE(running, nullptr);
  running->wait_for_bootstrap();
  ASSERT_EQ(running->runtime_status().state, NativeRuntimeState::ready);

  auto runtime = running->application().handle().state<turns::runtime::TurnRuntime>();
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->model_root(), supply->model_root);
  EXPECT_EQ(runtime->built_in_model_config().model_path, supply->model_root / "clean.gguf");
}

TEST_F(SetupHookTest, RegistersTheGivenDialogsOrHeadlessOnes) {
  auto scripted = std::make_shared<desktop::ScriptedDialogs>();
  SetupSettings with_dialogs = settings();
  with_dialogs.dialogs = scripted;
  {
    auto running = start(std::move(with_dialogs));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->application().handle().state<desktop::NativeDialogs>(), scripted);
  }
  auto running = start(settings());
  ASSERT_NE(running, nullptr);
  auto dialogs = running->application().handle().state<desktop::NativeDialogs>();
  ASSERT_NE(dialogs, nullptr);
  auto picked = dialogs->pick_file();
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error().code, desktop::kNativeDialogUnavailable);
}

TEST_F(SetupHookTest, SecondSetupOnTheSameDataHandsOverUntilTheFirstShutsDown) {
  auto first = start(settings());
  ASSERT_NE(first, nullptr);

  auto second = run_setup_hook(settings());
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_TRUE(std::holds_alternative<single_instance::HandedOver>(*second));

  const desktop::WeakAppHandle first_app = first->application().handle().weak();
  first->shutdown();
  EXPECT_FALSE(first_app.lock()) << "the application is released at shut-down";
  EXPECT_NE(start(settings()), nullptr) << "the claim is released at shut-down";
}

// A start that wins the claim released by a shut-down finds the store and the effect journal
// free, even while the first RunningApplication object still exists.
TEST_F(SetupHookTest, AStartAfterShutDownFindsTheJournalFree) {
  std::vector<BootstrapStage> stages;
  for (BootstrapStage& stage : native_bootstrap_stages()) {
    if (stage.name == kDatabaseStage || stage.name == kTurnRuntimeStage) {
      stages.push_back(std::move(stage));
    }
  }
  auto first = start(settings(stages));
  ASSERT_NE(first, nullptr);
  first->wait_for_bootstrap();
  ASSERT_EQ(first->runtime_status().state, NativeRuntimeState::ready)
      << first->runtime_status().message.value_or("");
  first->shutdown();

  auto second = start(settings(stages));
  ASSERT_NE(second, nullptr) << "the first start still holds the claim";
  second->wait_for_bootstrap();
  const NativeRuntimeStatus status = second->runtime_status();
  EXPECT_EQ(status.state, NativeRuntimeState::ready)
      << status.stage.value_or("") << ": " << status.message.value_or("");
}

}  // namespace
}  // namespace vask::lib
