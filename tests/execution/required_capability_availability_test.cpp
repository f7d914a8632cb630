// The availability snapshot of a turn's required capabilities against the core registry, with one
// extra capability that needs a privacy permission and the network.
#include "execution/required_capability_availability.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/core_execution.hpp"
#include "execution/direct/direct_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution {
namespace {

using routing::CapabilityAvailabilityState;
using routing::CapabilityRemediation;
using routing::ContentModelTarget;
using routing::TurnNetworkPolicy;
using State = CapabilityAvailabilityState;

constexpr std::uint64_t kObservedAt = 1'765'000'000'000;
// Needs "macos.files_and_folders" and "network.https".
const std::string kGuarded = "test.guarded.read";

// The core registry plus kGuarded.
class AvailabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_core_execution(root_.path());
    ASSERT_TRUE(built.has_value()) << built.error().message();
    registry_.emplace(std::move(*built));
    routing::CapabilityDescriptor guarded = routing::testing::descriptor(kGuarded);
    guarded.required_platform_permissions = {"macos.files_and_folders", "network.https"};
    ASSERT_TRUE(
        registry_
            ->register_capability(
                guarded, std::make_shared<direct::testing::FakeExecutor>(kGuarded + ".native.v1"),
                std::make_shared<direct::testing::FakeVerifier>(kGuarded + ".postcondition.v1"))
            .has_value());
  }

  // A binding that matches the registered descriptor of `id`.
  static routing::CapabilityExecutionBinding bound(const std::string& id) {
    return {id, routing::ExecutionLocus::trusted_local_broker, id + ".native.v1",
            id + ".resolver.v1"};
  }

  routing::CapabilityAvailabilityRecord record_of(const routing::TurnPlan& plan,
                                                  bool network_available = true,
                                                  std::map<std::string, bool> granted = {
                                                      {"macos.files_and_folders", true}}) {
    routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
    snapshot.network_available = network_available;
    auto built =
        build_required_capability_availability(*registry_, plan, snapshot, kObservedAt, granted);
    EXPECT_TRUE(built.has_value());
    EXPECT_EQ(built->records.size(), 1u);
    return built->records.begin()->second;
  }

  test_support::TempDir root_;
  std::optional<direct::DirectExecution> registry_;
};

routing::TurnPlan plan_for(const std::string& id,
                           std::vector<routing::CapabilityExecutionBinding> bindings) {
  routing::TurnPlan plan;
  plan.required_capability_ids = {id};
  plan.execution_bindings = std::move(bindings);
  plan.content_model_target = ContentModelTarget::active_on_device;
  plan.network_policy = TurnNetworkPolicy::available;
  return plan;
}

TEST_F(AvailabilityTest, AnEmptyPlanGivesAnEmptySnapshotOfThisManifest) {
  auto built = build_required_capability_availability(
      *registry_, routing::TurnPlan{}, routing::testing::valid_snapshot(), kObservedAt, {});

  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->schema_version, 1);
  EXPECT_EQ(built->manifest_digest, registry_->manifest().digest().value());
  EXPECT_EQ(built->observed_at_unix_ms, kObservedAt);
  EXPECT_EQ(built->valid_for_ms, 30000u);
  EXPECT_TRUE(built->records.empty());
}

TEST_F(AvailabilityTest, EachDimensionIsJudgedAndTheFirstFailureNamed) {
  struct Case {
    const char* name;
    routing::TurnPlan plan;
    bool network_available = true;
    std::map<std::string, bool> granted = {{"macos.files_and_folders", true}};
    // registration, resolver, executor, permission, provider, network, policy
    std::array<State, 7> states;
    std::optional<std::string> code;
  };
  using enum CapabilityAvailabilityState;
  routing::CapabilityExecutionBinding other_executor = bound("system.runtime_status");
  other_executor.native_executor_id = "system.runtime_status.native.v2";
  routing::TurnPlan cloud = plan_for("system.runtime_status", {bound("system.runtime_status")});
  cloud.content_model_target = ContentModelTarget::configured_cloud;
  cloud.provider_availability = {{"openai", false}};
  routing::TurnPlan cloud_air_gapped = cloud;
  cloud_air_gapped.network_policy = TurnNetworkPolicy::blocked_air_gap;
  routing::TurnPlan cloud_served = cloud;
  cloud_served.provider_availability = {{"anthropic", false}, {"openai", true}};
  routing::TurnPlan research_air_gapped =
      plan_for("web.public.research", {bound("web.public.research")});
  research_air_gapped.network_policy = TurnNetworkPolicy::blocked_air_gap;
  routing::TurnPlan research_offline =
      plan_for("web.public.research", {bound("web.public.research")});
  research_offline.network_policy = TurnNetworkPolicy::unavailable;

  const std::vector<Case> cases = {
      {"bound and ready",
       plan_for("system.runtime_status", {bound("system.runtime_status")}),
       true,
       {},
       {ready, ready, ready, not_required, not_required, not_required, not_required},
       std::nullopt},
      {"not registered",
       plan_for("test.unregistered", {bound("test.unregistered")}),
       true,
       {},
       {unavailable, unknown, unknown, unknown, not_required, not_required, not_required},
       "required_capability_unavailable"},
      {"no binding",
       plan_for("app.chat.open", {bound("system.runtime_status")}),
       true,
       {},
       {ready, unknown, unknown, not_required, not_required, not_required, not_required},
       "required_capability_resource_unavailable"},
      {"another executor",
       plan_for("system.runtime_status", {other_executor}),
       true,
       {},
       {ready, ready, unavailable, not_required, not_required, not_required, not_required},
       "required_capability_executor_unavailable"},
      {"permission granted, network up",
       plan_for(kGuarded, {bound(kGuarded)}),
       true,
       {{"macos.files_and_folders", true}},
       {ready, ready, ready, ready, not_required, ready, ready},
       std::nullopt},
      {"permission not granted",
       plan_for(kGuarded, {bound(kGuarded)}),
       true,
       {{"macos.files_and_folders", false}},
       {ready, ready, ready, unavailable, not_required, ready, ready},
       "required_capability_permission_unavailable"},
      {"permission unknown to the platform",
       plan_for(kGuarded, {bound(kGuarded)}),
       true,
       {},
       {ready, ready, ready, unavailable, not_required, ready, ready},
       "required_capability_permission_unavailable"},
      {"network down",
       plan_for(kGuarded, {bound(kGuarded)}),
       false,
       {{"macos.files_and_folders", true}},
       {ready, ready, ready, ready, not_required, unavailable, ready},
       "required_capability_network_unavailable"},
      {"cloud without a provider",
       cloud,
       true,
       {},
       {ready, ready, ready, not_required, unavailable, ready, ready},
       "required_capability_provider_unavailable"},
      {"cloud without a provider, air-gapped",
       cloud_air_gapped,
       true,
       {},
       {ready, ready, ready, not_required, unavailable, ready, unavailable},
       "required_capability_provider_unavailable"},
      {"cloud with a provider",
       cloud_served,
       true,
       {},
       {ready, ready, ready, not_required, ready, ready, ready},
       std::nullopt},
      {"research air-gapped",
       research_air_gapped,
       true,
       {},
       {ready, ready, ready, not_required, not_required, ready, unavailable},
       "required_capability_policy_denied"},
      {"research, network policy unavailable",
       research_offline,
       true,
       {},
       {ready, ready, ready, not_required, not_required, unavailable, not_required},
       "required_capability_network_unavailable"},
  };
  for (const Case& c : cases) {
    const routing::CapabilityAvailabilityRecord record =
        record_of(c.plan, c.network_available, c.granted);
    const std::array<State, 7> states = {record.manifest_registration,
                                         record.resource_resolver,
                                         record.native_executor,
                                         record.permission,
                                         record.provider,
                                         record.network,
                                         record.policy};
    EXPECT_EQ(states, c.states) << c.name;
    EXPECT_EQ(record.failure_code, c.code) << c.name;
    EXPECT_EQ(record.safe_remediation.has_value(), c.code.has_value()) << c.name;
  }
}

TEST_F(AvailabilityTest, AnIdRequiredTwiceGetsOneRecord) {
  routing::TurnPlan plan = plan_for("app.chat.open", {bound("app.chat.open")});
  plan.required_capability_ids = {"app.chat.open", "system.runtime_status", "app.chat.open"};

  auto built = build_required_capability_availability(
      *registry_, plan, routing::testing::valid_snapshot(), kObservedAt, {});

  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(built->records.size(), 2u);
  EXPECT_FALSE(built->records.at("app.chat.open").failure_code.has_value());
  EXPECT_EQ(built->records.at("system.runtime_status").safe_remediation,
            CapabilityRemediation::restart_application);
}

}  // namespace
}  // namespace vask::execution
