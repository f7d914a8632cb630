#include "turns/runtime/runtime_model_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using data::ChatMessageRecord;
using data::MessageRole;
using foundation::Json;

ChatMessageRecord message(MessageRole role, std::optional<std::string> provider_id,
                          std::optional<std::string> model_id, Json metadata = Json::object()) {
  ChatMessageRecord record;
  record.role = role;
  record.provider_id = std::move(provider_id);
  record.model_id = std::move(model_id);
  record.metadata = std::move(metadata);
  return record;
}

// The first built-in provider and its first model, as the cloud table names them.
struct BuiltInPick {
  std::string provider_id;
  std::string model_id;
  std::string display_name;
};

BuiltInPick built_in_pick() {
  const auto& entry = provider_catalog::built_in_providers().front();
  return {std::string(entry.provider_id), std::string(entry.models.front().model_id),
          std::string(entry.models.front().display_name)};
}

constexpr const char* kEvidence = R"({"turnEvidence":{
  "decision":{"reasoningRoute":"local_tools"},
  "turnPlan":{"networkPolicy":"blocked_air_gap","providerAvailability":{"openai":false},
    "executionBindings":[{"capabilityId":"files.read","executionLocus":"trusted_local_broker",
      "nativeExecutorId":"files.read.native.v1","resourceResolverId":"files.read.resolver.v1"}],
    "capabilityAvailability":{"schemaVersion":1,"observedAtUnixMs":1000,"validForMs":30000,
      "manifestDigest":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "records":{"files.read":{"capabilityId":"files.read","manifestRegistration":"ready",
        "resourceResolver":"ready","nativeExecutor":"ready","permission":"not_required",
        "provider":"ready","network":"ready","policy":"ready","failureCode":null,
        "safeRemediation":null}}}}}})";

class RuntimeModelStatusTest : public ::testing::Test {
 protected:
  execution::runtime_status::RuntimeModelStatus status(
      std::vector<ChatMessageRecord> messages,
      data::ChatSessionRoutingMode mode = data::ChatSessionRoutingMode::automatic) {
    auto made = session_runtime_model_status(store, mode, context, messages, "turn-1");
    EXPECT_TRUE(made) << (made ? "" : made.error().diagnostic);
    return made.value_or(execution::runtime_status::RuntimeModelStatus{});
  }

  runtime_test::RuntimeRoot root;
  data::store::DataStore store = root.open_store();
  SessionTurnContext context;
};

TEST_F(RuntimeModelStatusTest, ReportsTheChatModelsWithTheirDisplayNames) {
  const BuiltInPick pick = built_in_pick();
  context.local_model_id = "local_model_unlisted";
  context.cloud_model = ExactCloudModel{pick.provider_id, pick.model_id};
  auto reported = status({}, data::ChatSessionRoutingMode::cloud);
  EXPECT_EQ(reported.routing_mode, "cloud");
  EXPECT_EQ(reported.local_model_display_name, "local_model_unlisted");
  EXPECT_EQ(reported.cloud_model_display_name, pick.display_name);
  EXPECT_EQ(reported.latest_response_model_id, std::nullopt);
  EXPECT_EQ(reported.latest_response_route, std::nullopt);
  EXPECT_TRUE(reported.latest_response_execution_bindings.empty());

  context.cloud_model = ExactCloudModel{"custom_provider", "some-model"};
  EXPECT_EQ(status({}).cloud_model_display_name, std::nullopt);
}

TEST_F(RuntimeModelStatusTest, NamesTheNewestAnswerWithAModelAndItsRoute) {
  const BuiltInPick pick = built_in_pick();
  struct Case {
    const char* name;
    std::vector<ChatMessageRecord> messages;
    std::optional<std::string> model_id;
    std::optional<std::string> display_name;
    std::optional<std::string> route;
  } cases[] = {
      {"runtime status answer",
       {message(MessageRole::assistant, std::nullopt, "system.runtime_status")},
       "system.runtime_status", "VASK native runtime", "local"},
      {"cloud answer without evidence",
       {message(MessageRole::assistant, pick.provider_id, pick.model_id)},
       pick.model_id, pick.display_name, "cloud"},
      {"cloud model missing from the table",
       {message(MessageRole::assistant, pick.provider_id, "unknown-model")},
       "unknown-model", "unknown-model", "cloud"},
      {"newer messages without a model are passed over",
       {message(MessageRole::assistant, std::nullopt, "local_model_a"),
        message(MessageRole::assistant, std::nullopt, std::nullopt),
        message(MessageRole::user, std::nullopt, "local_model_b")},
       "local_model_a", "local_model_a", "local"},
      {"no answer yet", {message(MessageRole::user, std::nullopt, std::nullopt)},
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto reported = status(c.messages);
    EXPECT_EQ(reported.latest_response_model_id, c.model_id) << c.name;
    EXPECT_EQ(reported.latest_response_model_display_name, c.display_name) << c.name;
    EXPECT_EQ(reported.latest_response_route, c.route) << c.name;
  }
}

TEST_F(RuntimeModelStatusTest, ReadsTheAnswerEvidence) {
  auto reported =
      status({message(MessageRole::assistant, std::nullopt, "local_model_a",
                      foundation::read_json(kEvidence).value())});
  EXPECT_EQ(reported.latest_response_route, "local_tools");
  EXPECT_EQ(reported.latest_response_network_policy, "blocked_air_gap");
  EXPECT_EQ(reported.latest_response_provider_availability, Json::parse(R"({"openai":false})"));
  ASSERT_EQ(reported.latest_response_execution_bindings.size(), 1u);
  EXPECT_EQ(reported.latest_response_execution_bindings[0].native_executor_id,
            "files.read.native.v1");
  ASSERT_TRUE(reported.latest_response_capability_availability_digest);
  EXPECT_EQ(reported.latest_response_capability_availability_digest->size(), 64u);
  EXPECT_EQ(reported.latest_response_capability_preflight_passed, true);
}

TEST_F(RuntimeModelStatusTest, EvidenceThatDoesNotReadLeavesFieldsEmpty) {
  Json stale = foundation::read_json(kEvidence).value();
  Json& record = stale["turnEvidence"]["turnPlan"]["capabilityAvailability"]["records"]["files.read"];
  record["network"] = "stale";
  record["failureCode"] = "network_stale";
  record["safeRemediation"] = "check_network";
  auto reported = status({message(MessageRole::assistant, std::nullopt, "m", stale)});
  EXPECT_EQ(reported.latest_response_capability_preflight_passed, false);

  Json broken = foundation::read_json(kEvidence).value();
  Json& plan = broken["turnEvidence"]["turnPlan"];
  plan["executionBindings"].push_back(Json{{"capabilityId", "files.list"}});
  plan["networkPolicy"] = 3;
  plan["providerAvailability"] = Json::array();
  plan["capabilityAvailability"]["unexpected"] = true;
  broken["turnEvidence"]["decision"]["reasoningRoute"] = nullptr;
  reported = status({message(MessageRole::assistant, "custom_provider", "m", broken)});
  EXPECT_EQ(reported.latest_response_route, "cloud");
  EXPECT_EQ(reported.latest_response_network_policy, std::nullopt);
  EXPECT_TRUE(reported.latest_response_provider_availability.empty());
  EXPECT_TRUE(reported.latest_response_execution_bindings.empty());
  EXPECT_EQ(reported.latest_response_capability_availability_digest, std::nullopt);
  EXPECT_EQ(reported.latest_response_capability_preflight_passed, std::nullopt);
}

}  // namespace
}  // namespace vask::turns::runtime
