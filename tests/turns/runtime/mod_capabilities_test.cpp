#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "execution/direct/direct_fixture.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;
using data::InstalledModRecord;
using data::NativeDataError;
using data::store::DataStore;
using execution::direct::DirectExecution;

void register_mod_capabilities(TurnRuntime& runtime) {
  using namespace execution::direct::testing;
  auto tools = runtime.native_tools().write();
  ASSERT_TRUE(tools);
  for (std::string_view view : kModCapabilityIds) {
    const std::string id(view);
    ASSERT_TRUE((*tools)->register_capability(routing::testing::descriptor(id),
                                              std::make_shared<FakeExecutor>(id + ".native.v1"),
                                              std::make_shared<FakeVerifier>(
                                                  id + ".postcondition.v1")));
  }
}

std::set<std::string> registered_mod_capabilities(TurnRuntime& runtime) {
  auto tools = runtime.native_tools().read();
  std::set<std::string> found;
  for (const auto& [id, descriptor] : (*tools)->manifest().descriptors()) {
    if (id.starts_with("mods.")) found.insert(id);
  }
  return found;
}

void break_tools_lock(TurnRuntime& runtime) {
  try {
    auto tools = runtime.native_tools().write();
    throw std::runtime_error("fault while registering");
  } catch (const std::runtime_error&) {
  }
}

void break_turn_lock(TurnRuntime& runtime) {
  try {
    auto held = runtime.turn_lock().acquire();
    throw std::runtime_error("fault during a turn");
  } catch (const std::runtime_error&) {
  }
}

using ModResult = std::expected<int, NativeDataError>;

TEST(ModCapabilityRefresh, EmptyVerifiedSetRemovesModCapabilitiesAndRepeats) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  register_mod_capabilities(*runtime);
  ASSERT_EQ(registered_mod_capabilities(*runtime).size(), 3u);
  EXPECT_TRUE(runtime->refresh_verified_mod_capabilities_locked({}));
  EXPECT_TRUE(registered_mod_capabilities(*runtime).empty());
  EXPECT_TRUE(runtime->refresh_verified_mod_capabilities_locked({}));
}

TEST(ModCapabilityRefresh, DeclaredCapabilitiesCannotBeRegisteredWithoutTheModRuntime) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  register_mod_capabilities(*runtime);
  const std::vector<VerifiedModCapabilities> mods{{"mod.alpha", {"mods.state.read"}},
                                                  {"mod.beta", {"mods.state.read"}}};
  auto refreshed = runtime->refresh_verified_mod_capabilities_locked(mods);
  ASSERT_FALSE(refreshed);
  EXPECT_TRUE(refreshed.error().starts_with("enabled Mod capability registration failed: "));
  EXPECT_TRUE(registered_mod_capabilities(*runtime).empty());
}

TEST(ModCapabilityRefresh, LifecycleOperationRefreshesOnlyAfterSuccess) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  register_mod_capabilities(*runtime);

  const NativeDataError refused = NativeDataError::make("mod_not_found", "no such mod");
  auto failed = runtime->with_mod_lifecycle_refresh(
      runtime->store(), [&](const DataStore&) -> ModResult { return std::unexpected(refused); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), refused);
  EXPECT_EQ(registered_mod_capabilities(*runtime).size(), 3u);

  auto value = runtime->with_mod_lifecycle_refresh(
      runtime->store(), [](const DataStore&) -> ModResult { return 7; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  EXPECT_TRUE(registered_mod_capabilities(*runtime).empty());
}

TEST(ModCapabilityRefresh, LifecycleOperationWaitsForARunningTurn) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  auto held = runtime->turn_lock().acquire();
  ASSERT_TRUE(held);
  std::atomic<bool> ran = false;
  auto operation = std::async(std::launch::async, [&] {
    return runtime->with_mod_lifecycle_refresh(runtime->store(), [&](const DataStore&) {
      ran = true;
      return ModResult(1);
    });
  });
  EXPECT_EQ(operation.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_FALSE(ran);
  { auto released = std::move(*held); }
  EXPECT_TRUE(operation.get());
  EXPECT_TRUE(ran);
}

TEST(ModCapabilityRefresh, BrokenLocksRefuseWithoutRunningTheOperation) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  break_turn_lock(*runtime);
  bool ran = false;
  auto busy = runtime->with_mod_lifecycle_refresh(runtime->store(), [&](const DataStore&) {
    ran = true;
    return ModResult(1);
  });
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), NativeDataError::make("mod_runtime_busy",
                                                "the native turn runtime is temporarily "
                                                "unavailable"));
  EXPECT_FALSE(ran);

  RuntimeRoot other;
  auto tools_broken = other.make(other.options());
  break_tools_lock(*tools_broken);
  auto refreshed = tools_broken->refresh_verified_mod_capabilities_locked({});
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), "the native execution tools is unavailable");
  auto lifecycle = tools_broken->with_mod_lifecycle_refresh(
      tools_broken->store(), [](const DataStore&) { return ModResult(1); });
  ASSERT_FALSE(lifecycle);
  EXPECT_EQ(lifecycle.error(), NativeDataError::make("mod_capability_refresh_failed",
                                                     "the native execution tools is unavailable"));
  auto readiness = tools_broken->mod_readiness({});
  ASSERT_FALSE(readiness);
  EXPECT_EQ(readiness.error(), NativeDataError::make("mod_runtime_busy", "native tools unavailable"));
  auto artifact = tools_broken->with_artifact_tools(
      [&](const DirectExecution&) -> ModResult {
        ran = true;
        return 1;
      });
  ASSERT_FALSE(artifact);
  EXPECT_EQ(artifact.error(), NativeDataError::make("artifact_export_tools_unavailable",
                                                    "the native execution tools is unavailable"));
  EXPECT_FALSE(ran);
}

TEST(ModReadiness, UnverifiedPackagesAreIncompatibleWithTheirRequirementsKept) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  std::vector<InstalledModRecord> records(3);
  const char* states[] = {"invalid", "Verified", "missing"};
  for (int i = 0; i < 3; ++i) {
    records[i].mod_id = "mod." + std::to_string(i);
    records[i].integrity_state = states[i];
    records[i].enabled = i != 2;
    records[i].required_capability_ids = {"mods.state.read"};
  }
  auto ready = runtime->mod_readiness(records);
  ASSERT_TRUE(ready);
  ASSERT_EQ(ready->size(), 3u);
  for (const InstalledModRecord& record : *ready) {
    EXPECT_EQ(record.readiness_state, "incompatible") << record.mod_id;
    EXPECT_EQ(record.required_capability_ids, std::vector<std::string>{"mods.state.read"});
  }
  EXPECT_TRUE(runtime->mod_readiness({}).value().empty());

  records[1].integrity_state = "verified";
  auto unavailable = runtime->mod_readiness(records);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().code, "mod_runtime_unavailable");
}

TEST(NativeToolsAccess, ArtifactToolsPassTheOperationResultThrough) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  register_mod_capabilities(*runtime);
  auto seen = runtime->with_artifact_tools([](const DirectExecution& tools) -> ModResult {
    return static_cast<int>(tools.manifest().descriptors().count("mods.state.read"));
  });
  EXPECT_EQ(seen, ModResult(1));
  const NativeDataError own = NativeDataError::make("artifact_not_found", "gone");
  auto failed = runtime->with_artifact_tools(
      [&](const DirectExecution&) -> ModResult { return std::unexpected(own); });
  EXPECT_EQ(failed, ModResult(std::unexpected(own)));
}

TEST(NativeToolsAccess, WorkflowToolsRunTheOperationOrReportTheBrokenLock) {
  using workflow::contracts::WorkflowProductError;
  using WorkflowResult = std::expected<int, WorkflowProductError>;
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  register_mod_capabilities(*runtime);
  auto seen = runtime->with_tools([](const DirectExecution& tools) -> WorkflowResult {
    return static_cast<int>(tools.manifest().descriptors().count("mods.state.read"));
  });
  EXPECT_EQ(seen, WorkflowResult(1));

  break_tools_lock(*runtime);
  bool ran = false;
  auto refused = runtime->with_tools([&](const DirectExecution&) -> WorkflowResult {
    ran = true;
    return 1;
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "workflow decision is invalid: workflow tools lock is unavailable");
  EXPECT_EQ(refused.error().code(), "workflow_runtime_failed");
  EXPECT_FALSE(ran);
}

TEST(NativeToolsAccess, ArtifactToolsWaitWhileTheRefreshWrites) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  std::optional<foundation::GuardedRwLock<DirectExecution>::WriteGuard> writing;
  writing.emplace(std::move(*runtime->native_tools().write()));
  auto reader = std::async(std::launch::async, [&] {
    return runtime->with_artifact_tools([](const DirectExecution&) { return ModResult(1); });
  });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  writing.reset();
  EXPECT_EQ(reader.get(), ModResult(1));
}

}  // namespace
}  // namespace vask::turns::runtime
