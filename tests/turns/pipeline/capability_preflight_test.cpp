#include "turns/pipeline/capability_preflight.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using routing::CapabilityAvailabilityRecord;
using routing::CapabilityAvailabilityState;
using routing::CapabilityRemediation;
using runtime::runtime_test::RuntimeRoot;

constexpr std::int64_t kObservedAt = 1'700'000'000'000;

CapabilityAvailabilityRecord ready(std::string id) {
  CapabilityAvailabilityRecord record;
  record.capability_id = std::move(id);
  record.policy = CapabilityAvailabilityState::not_required;
  return record;
}

CapabilityAvailabilityRecord refused(std::string id, std::string code,
                                     CapabilityRemediation remediation) {
  CapabilityAvailabilityRecord record = ready(std::move(id));
  record.permission = CapabilityAvailabilityState::unknown;
  record.failure_code = std::move(code);
  record.safe_remediation = remediation;
  return record;
}

routing::TurnPlan plan_with(std::vector<CapabilityAvailabilityRecord> records) {
  routing::TurnPlan plan;
  auto& snapshot = plan.capability_availability;
  snapshot.schema_version = 1;
  snapshot.observed_at_unix_ms = kObservedAt;
  snapshot.valid_for_ms = 1000;
  snapshot.manifest_digest = std::string(64, 'a');
  for (auto& record : records) {
    plan.required_capability_ids.push_back(record.capability_id);
    snapshot.records.emplace(record.capability_id, std::move(record));
  }
  std::ranges::sort(plan.required_capability_ids);
  return plan;
}

struct PreflightCase {
  const char* name;
  routing::TurnPlan plan;
  std::int64_t now;
  std::string code;  // empty: passes
  std::optional<ChatTurnRemediationAction> remediation;
  std::size_t capability_events;
  std::optional<bool> provider_available;  // absent: no content-model event
};

routing::TurnPlan cloud_plan(std::map<std::string, bool> providers,
                             routing::TurnNetworkPolicy policy) {
  routing::TurnPlan plan = plan_with({});
  plan.content_model_target = routing::ContentModelTarget::configured_cloud;
  plan.provider_availability = std::move(providers);
  plan.network_policy = policy;
  return plan;
}

TEST(CapabilityPreflight, JudgesTheBoundSnapshotAndTheContentProvider) {
  using enum ChatTurnRemediationAction;
  using routing::TurnNetworkPolicy;
  routing::TurnPlan on_device_unreachable_cloud = plan_with({ready("files.list")});
  on_device_unreachable_cloud.network_policy = TurnNetworkPolicy::blocked_air_gap;
  PreflightCase cases[] = {
      {"nothing required", plan_with({}), kObservedAt, "", std::nullopt, 0, std::nullopt},
      {"expiry is now", plan_with({ready("files.list")}), kObservedAt + 1000, "", std::nullopt, 1,
       std::nullopt},
      {"a millisecond stale", plan_with({ready("files.list")}), kObservedAt + 1001,
       "required_capability_unavailable", restart_application, 0, std::nullopt},
      {"two unusable records",
       plan_with({refused("web.public.retrieve", "required_capability_network_unavailable",
                          CapabilityRemediation::check_network),
                  ready("files.list"),
                  refused("apple.mail.read", "required_capability_policy_denied",
                          CapabilityRemediation::review_macos_permission)}),
       kObservedAt, "required_capability_policy_denied", review_macos_permission, 3,
       std::nullopt},
      {"on-device ignores the cloud", on_device_unreachable_cloud, kObservedAt, "",
       std::nullopt, 1, std::nullopt},
      {"cloud without providers under air gap",
       cloud_plan({{"openai", false}}, TurnNetworkPolicy::blocked_air_gap), kObservedAt,
       "required_capability_provider_unavailable", connect_provider, 0, false},
      {"cloud under air gap", cloud_plan({{"openai", true}}, TurnNetworkPolicy::blocked_air_gap),
       kObservedAt, "required_capability_policy_denied", disable_air_gap, 0, false},
      {"cloud offline", cloud_plan({{"openai", true}}, TurnNetworkPolicy::unavailable),
       kObservedAt, "required_capability_network_unavailable", check_network, 0, false},
      {"cloud reachable", cloud_plan({{"openai", true}}, TurnNetworkPolicy::available),
       kObservedAt, "", std::nullopt, 0, true},
  };
  for (const PreflightCase& c : cases) {
    RuntimeRoot root;
    foundation::ManualClock clock(c.now);
    auto outcome = preflight_required_capabilities(root.logger, c.plan, "turn_1", clock);
    if (c.code.empty()) {
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error().code;
    } else {
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_EQ(outcome.error().code, c.code) << c.name;
      EXPECT_EQ(outcome.error().stage, "capability_preflight") << c.name;
      EXPECT_TRUE(outcome.error().user_action_required) << c.name;
      ASSERT_TRUE(outcome.error().remediation) << c.name;
      EXPECT_EQ(outcome.error().remediation->action, *c.remediation) << c.name;
    }
    const auto names = root.event_names();
    EXPECT_EQ(std::ranges::count(names, "turn.capability_preflight"),
              static_cast<std::ptrdiff_t>(c.capability_events))
        << c.name;
    const foundation::Json provider = root.last("turn.content_model_preflight");
    EXPECT_EQ(!provider.is_null(), c.provider_available.has_value()) << c.name;
    if (c.provider_available && !provider.is_null()) {
      EXPECT_EQ(provider["available"], *c.provider_available) << c.name;
      EXPECT_EQ(provider["turnDigest"], foundation::sha256_hex("turn_1")) << c.name;
    }
  }
}

TEST(CapabilityPreflight, LogsEveryRecordWithoutTheTurnId) {
  RuntimeRoot root;
  foundation::ManualClock clock(kObservedAt);
  const auto plan = plan_with({refused("apple.mail.read", "required_capability_policy_denied",
                                       CapabilityRemediation::review_macos_permission)});
  ASSERT_FALSE(preflight_required_capabilities(root.logger, plan, "turn_1", clock));
  const foundation::Json fields = root.last("turn.capability_preflight");
  ASSERT_FALSE(fields.is_null());
  EXPECT_EQ(fields["available"], false);
  EXPECT_EQ(fields["permission"], "unknown");
  EXPECT_EQ(fields["policy"], "not_required");
  EXPECT_EQ(fields["failureCode"], "required_capability_policy_denied");
  EXPECT_EQ(fields["safeRemediation"], "review_macos_permission");
  EXPECT_EQ(fields["availabilityDigest"], *plan.capability_availability.digest());
  EXPECT_EQ(fields.dump().find("turn_1"), std::string::npos);
}

}  // namespace
}  // namespace vask::turns::pipeline
