// "system.runtime_status": its request record, the arguments and effect it resolves with and
// without a session, and what its executor reports.
#include "execution/runtime_status/runtime_status_capability.hpp"

#include <gtest/gtest.h>

#include <string>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/json_writer.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::runtime_status {
namespace {

using foundation::Json;

RuntimeModelStatus cloud_session_status() {
  RuntimeModelStatus status;
  status.routing_mode = "automatic";
  status.local_model_id = "gemma-4-e4b";
  status.local_model_display_name = "Gemma 4 E4B";
  status.cloud_provider_id = "openai";
  status.cloud_model_id = "gpt-5-mini";
  status.latest_response_route = "cloud";
  status.latest_response_provider_id = "openai";
  status.latest_response_model_id = "gpt-5-mini";
  status.latest_response_model_display_name = "GPT-5 mini";
  status.latest_response_network_policy = "available";
  status.latest_response_provider_availability = Json::object({{"openai", true}});
  status.latest_response_execution_bindings = {{"files.read",
                                                routing::ExecutionLocus::trusted_local_broker,
                                                "files.read.native.v1", "files.read.resolver.v1"}};
  status.latest_response_capability_preflight_passed = true;
  return status;
}

direct::DirectExecution status_registry(const std::filesystem::path& data_root) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(data_root)).value();
  auto registry =
      direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
          .value();
  EXPECT_TRUE(register_runtime_status(registry).has_value());
  return registry;
}

direct::DirectResult<direct::ExecutionResult> run(
    const direct::DirectExecution& registry, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) {
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  return registry.execute(routing::testing::valid_snapshot(), context, effect, arguments);
}

TEST(RuntimeStatusCapabilityTest, StatusIsWrittenWithEveryKeyInItsOrder) {
  EXPECT_EQ(
      foundation::write_compact_json(foundation::write_json_value(cloud_session_status())),
      R"({"routingMode":"automatic","localModelId":"gemma-4-e4b",)"
      R"("localModelDisplayName":"Gemma 4 E4B","cloudProviderId":"openai",)"
      R"("cloudModelId":"gpt-5-mini","cloudModelDisplayName":null,"latestResponseRoute":"cloud",)"
      R"("latestResponseProviderId":"openai","latestResponseModelId":"gpt-5-mini",)"
      R"("latestResponseModelDisplayName":"GPT-5 mini","latestResponseNetworkPolicy":"available",)"
      R"("latestResponseProviderAvailability":{"openai":true},)"
      R"("latestResponseExecutionBindings":[{"capabilityId":"files.read",)"
      R"("executionLocus":"trusted_local_broker","nativeExecutorId":"files.read.native.v1",)"
      R"("resourceResolverId":"files.read.resolver.v1"}],)"
      R"("latestResponseCapabilityAvailabilityDigest":null,)"
      R"("latestResponseCapabilityPreflightPassed":true})");
}

TEST(RuntimeStatusCapabilityTest, ArgumentsDigestsAreFixed) {
  struct Case {
    const char* name;
    arguments::ResolvedExecutionArguments arguments;
    const char* digest;
  };
  const Case cases[] = {
      // {"capabilityId":"system.runtime_status","operation":"inspect_runtime_status",
      //  "schemaVersion":1,"value":{}}
      {"without a session", runtime_status_arguments(),
       "4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b"},
      // The same with value {"sessionModelStatus": <the status, keys sorted>}.
      {"with a session", runtime_session_status_arguments({cloud_session_status()}),
       "0d98b0849ff666210ce68394377844ce5fabd792683ff69f2846096233cf4745"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.arguments.digest().value(), c.digest) << c.name;
  }
}

TEST(RuntimeStatusCapabilityTest, EffectIsALocalReadBoundToItsCall) {
  const effects::EffectDescriptorV0 effect =
      runtime_status_effect("turn-7", "action-2", "turn-7/action-2");

  EXPECT_EQ(effect.capability_id, "system.runtime_status");
  EXPECT_EQ(effect.data_classes, std::vector<std::string>{"runtime_status"});
  EXPECT_EQ(effect.resolved_argument_digest, runtime_status_arguments().digest().value());
  // sha256 of the compact effect: schema 1, inspect_runtime_status, no resources, destinations
  // or recipients, ["runtime_status"], 1, 1, no_mutation, local_only, standard, false, turn-7,
  // action-2, the digest above, turn-7/action-2.
  EXPECT_EQ(effect.digest().value(),
            "7f64225a024dc77a085e69338704068f3b2a11b673356611d109cdd8a7974157");
  EXPECT_EQ(runtime_session_status_effect(runtime_status_arguments(), "turn-7", "action-2",
                                          "turn-7/action-2"),
            effect);
}

TEST(RuntimeStatusCapabilityTest, ReportsExactlyTheStatusItWasGiven) {
  test_support::TempDir root;
  const direct::DirectExecution registry = status_registry(root.path());
  const auto arguments = runtime_session_status_arguments({cloud_session_status()});
  const auto effect =
      runtime_session_status_effect(arguments, "turn-1", "action-0", "turn-1/action-0").value();

  auto result = run(registry, effect, arguments);

  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->receipt.status, receipts::NativeReceiptStatus::success);
  ASSERT_TRUE(result->native_result.has_value());
  auto reported = foundation::read_json_value<RuntimeStatusArguments>(*result->native_result);
  ASSERT_TRUE(reported.has_value());
  EXPECT_EQ(reported->session_model_status, cloud_session_status());
}

TEST(RuntimeStatusCapabilityTest, AMalformedRequestFailsWithoutAResult) {
  test_support::TempDir root;
  const direct::DirectExecution registry = status_registry(root.path());
  arguments::ResolvedExecutionArguments arguments = runtime_status_arguments();
  arguments.value = Json::object({{"sessionModelStatus", Json::object({{"routingMode", 3}})}});
  const auto effect =
      runtime_session_status_effect(arguments, "turn-1", "action-0", "turn-1/action-0").value();

  auto result = run(registry, effect, arguments);

  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->receipt.status, receipts::NativeReceiptStatus::failed);
  EXPECT_EQ(result->receipt.failure_code, "runtime_status_arguments_invalid");
}

}  // namespace
}  // namespace vask::execution::runtime_status
