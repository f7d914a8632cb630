#include "lib/native_bootstrap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/store/profile/security_store.hpp"
#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "foundation/thread_name.hpp"
#include "lib/internal/store_opening.hpp"
#include "network/airgap.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace vask::lib {
namespace {

struct Registered {
  std::string by;
};

class NativeBootstrapTest : public ::testing::Test {
 protected:
  // A stage that notes its name and returns `result`.
  BootstrapStage stage(std::string name, foundation::Status result = {}) {
    return {name, [this, name, result](BootstrapContext&) {
              ran_.push_back(name);
              return result;
            }};
  }

  NativeRuntimeStatus run(const std::vector<BootstrapStage>& stages, bool stop_first = false) {
    std::stop_source stop;
    if (stop_first) stop.request_stop();
    BootstrapContext context{application_.handle(), {}, nullptr, stop.get_token()};
    NativeRuntimeStatusCell status;
    run_bootstrap_stages(stages, context, status);
    return status.current();
  }

  desktop::Application application_{desktop::ApplicationOptions{1, 1, 1}};
  std::vector<std::string> ran_;
};

TEST_F(NativeBootstrapTest, StagesRunInOrderAndTheRuntimeIsReady) {
  std::vector<BootstrapStage> stages = {stage("first"), stage("second")};
  stages.push_back({"registers", [](BootstrapContext& context) {
                      return context.app.manage(std::make_shared<Registered>("registers"));
                    }});

  EXPECT_EQ(run(stages).state, NativeRuntimeState::ready);
  EXPECT_EQ(ran_, (std::vector<std::string>{"first", "second"}));
  ASSERT_NE(application_.handle().state<Registered>(), nullptr);
  EXPECT_EQ(application_.handle().state<Registered>()->by, "registers");
}

TEST_F(NativeBootstrapTest, FirstFailureSettlesFailedAndLaterStagesDoNotRun) {
  struct Case {
    BootstrapStage failing;
    bool stop_first;
    NativeRuntimeStatus expected;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {stage("database", foundation::fail("data_store_open_failed", "the store is locked")),
       false,
       {NativeRuntimeState::failed, "database", "data_store_open_failed", "the store is locked"},
       {"first", "database"}},
      {{"managers", [](BootstrapContext&) -> foundation::Status {
          throw std::runtime_error("secret detail");
        }},
       false,
       {NativeRuntimeState::failed, "managers", "native_runtime_initialization_failed",
        "the native runtime stage failed on an internal fault"},
       {"first"}},
      {stage("database"),
       true,
       {NativeRuntimeState::failed, "first", "native_runtime_initialization_failed",
        "the application shut down before the native runtime had started"},
       {}},
  };
  for (const Case& c : cases) {
    ran_.clear();
    const NativeRuntimeStatus status = run({stage("first"), c.failing, stage("last")}, c.stop_first);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(ran_, c.ran);
  }
}

TEST_F(NativeBootstrapTest, ThreadIsNamedAndSettlesTheSharedStatus) {
  auto status = std::make_shared<NativeRuntimeStatusCell>();
  std::string thread_name;
  std::vector<BootstrapStage> stages = {{"name", [&](BootstrapContext&) {
                                           thread_name = foundation::current_thread_name();
                                           return foundation::Status{};
                                         }}};
  std::jthread thread = start_native_bootstrap(
      stages, BootstrapContext{application_.handle(), {}, nullptr, {}}, status);
  thread.join();

  EXPECT_EQ(thread_name, "vask-native-boo");
  EXPECT_EQ(status->current().state, NativeRuntimeState::ready);
}

TEST_F(NativeBootstrapTest, AirGapStageRaisesTheFlagForAStoredOrUnreadableSetting) {
  struct Case {
    std::string name;
    std::function<void(const data::store::DataStore&)> arrange;
    NativeRuntimeStatus expected;
    bool flag;
  };
  const std::vector<Case> cases = {
      {"off", [](const data::store::DataStore&) {}, {NativeRuntimeState::ready, {}, {}, {}}, false},
      {"on",
       [](const data::store::DataStore& store) {
         ASSERT_TRUE(data::store::save_air_gap_mode(store, {"op-on", true}).has_value());
       },
       {NativeRuntimeState::ready, {}, {}, {}},
       true},
      {"unreadable",
       [](const data::store::DataStore& store) {
         data::store::store_test::execute_or_fail(store,
                                                  "DELETE FROM enterprise_security_settings");
       },
       {NativeRuntimeState::failed, kAirGapStage, "data_not_found",
        "enterprise_security_settings record was not found"},
       true},
  };
  std::vector<BootstrapStage> air_gap_stage;
  for (const BootstrapStage& stage : native_bootstrap_stages()) {
    if (stage.name == kAirGapStage) air_gap_stage.push_back(stage);
  }
  ASSERT_EQ(air_gap_stage.size(), 1u);
  for (const Case& c : cases) {
    data::store::store_test::StoreRoot root;
    auto store = root.open();
    ASSERT_TRUE(store.has_value()) << store.error().text();
    c.arrange(*store);
    desktop::Application application(desktop::ApplicationOptions{1, 1, 1});
    ASSERT_TRUE(application.handle().manage(std::make_shared<data::store::DataStore>(*store)));
    BootstrapContext context{application.handle(), {}, nullptr, {}};
    NativeRuntimeStatusCell status;

    run_bootstrap_stages(air_gap_stage, context, status);

    EXPECT_EQ(status.current(), c.expected) << c.name;
    EXPECT_EQ(network::airgap::air_gap_mode_active(), c.flag) << c.name;
    network::airgap::deactivate();
  }
}

// The database stage follows the stored air-gap setting before it publishes the store, so that
// nothing reaches the network through the store before the flag is up.
TEST_F(NativeBootstrapTest, DatabaseStageRaisesAStoredAirGapBeforeThePublishedStore) {
  std::vector<BootstrapStage> database_stage;
  for (const BootstrapStage& stage : native_bootstrap_stages()) {
    if (stage.name == kDatabaseStage) database_stage.push_back(stage);
  }
  ASSERT_EQ(database_stage.size(), 1u);
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "on" : "off");
    test_support::TempDir root;
    auto paths = platform::resolve_app_paths(
        platform::Environment({{"VASK_ZELK2_ISOLATED_DATA_ROOT", root.path().string()}}));
    ASSERT_TRUE(paths.has_value());
    {
      auto store = open_application_store(*paths, nullptr);
      ASSERT_TRUE(store.has_value()) << store.error().message;
      ASSERT_TRUE(data::store::save_air_gap_mode(*store, {"op-set", stored}).has_value());
    }
    network::airgap::deactivate();
    desktop::Application application(desktop::ApplicationOptions{1, 1, 1});
    BootstrapContext context{application.handle(), *paths, nullptr, {}};
    NativeRuntimeStatusCell status;

    run_bootstrap_stages(database_stage, context, status);

    EXPECT_EQ(status.current().state, NativeRuntimeState::ready)
        << status.current().message.value_or("");
    EXPECT_NE(application.handle().state<data::store::DataStore>(), nullptr);
    EXPECT_EQ(network::airgap::air_gap_mode_active(), stored);
    network::airgap::deactivate();
  }
}

TEST(NativeRuntimeStatusCellTest, OnlyTheFirstSettlementCounts) {
  NativeRuntimeStatusCell cell;
  EXPECT_EQ(cell.current().state, NativeRuntimeState::starting);
  cell.mark_failed("database", {"code", "text"});
  cell.mark_ready();
  EXPECT_EQ(cell.current(),
            (NativeRuntimeStatus{NativeRuntimeState::failed, "database", "code", "text"}));
}

}  // namespace
}  // namespace vask::lib
