#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "execution/direct/direct_execution.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/web/runtime/research_capability.hpp"
#include "execution/web/runtime/research_runtime.hpp"
#include "execution/web/runtime/retrieval_capability.hpp"
#include "execution/web/runtime/visible_browser_capability.hpp"
#include "execution/web/runtime/web_capabilities.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "remote_connectors/schema/value_validation.hpp"
#include "support/temp_dir.hpp"
#include "web_runtime_fixture.hpp"

namespace vask::execution::web::runtime {
namespace {

using foundation::Json;

TEST(WebDescriptors, ComponentIdsAndScalarFields) {
  struct Case {
    routing::CapabilityDescriptor descriptor;
    std::string id;
    std::string strategy;
    std::size_t localization_keys;
  };
  for (const Case& c : {Case{public_retrieval_descriptor(), "web.public.retrieve",
                             "turn_tool_proposal_exactly_once", 2},
                        Case{public_research_descriptor(), "web.public.research",
                             "turn_research_plan_exactly_once", 2},
                        Case{visible_browser_descriptor(), "browser.visible.navigate",
                             "turn_tool_proposal_exactly_once", 3}}) {
    const auto& d = c.descriptor;
    EXPECT_EQ(d.capability_id, c.id);
    EXPECT_EQ(d.native_executor_id, c.id + ".native.v1");
    EXPECT_EQ(d.resource_resolver_id, c.id + ".resolver.v1");
    EXPECT_EQ(d.postcondition_verifier_id, c.id + ".postcondition.v1");
    EXPECT_EQ(d.receipt_renderer_id, c.id + ".receipt.v1");
    EXPECT_EQ(d.idempotency_strategy, c.strategy);
    EXPECT_EQ(d.localization_keys.size(), c.localization_keys);
    EXPECT_TRUE(d.required_platform_permissions.empty());
    EXPECT_EQ(d.effect_metadata_inputs,
              (std::vector<std::string>{"operation", "destinations", "origin_turn_id",
                                        "resolved_argument_digest"}));
  }
  EXPECT_EQ(foundation::write_compact_json(public_research_descriptor().input_schema),
            foundation::write_compact_json(public_research_descriptor().downstream_model_schema));
}

// The descriptors as written, byte for byte, equal the golden a script writes from the tables.
TEST(WebDescriptors, EqualTheIndependentGolden) {
  std::ifstream file(std::string(VASK_WEB_GOLDEN_DIR) + "/web_descriptors.json");
  std::stringstream golden;
  golden << file.rdbuf();
  const Json written = Json::array({foundation::write_json_value(public_retrieval_descriptor()),
                                    foundation::write_json_value(public_research_descriptor()),
                                    foundation::write_json_value(visible_browser_descriptor())});
  EXPECT_EQ(foundation::write_compact_json(written), golden.str());
}

// The plan schema refuses each bound broken by one edit of a valid plan.
TEST(PublicResearchSchema, RefusesBrokenBoundsAndAcceptsTheLargestPage) {
  const Json schema = public_research_descriptor().input_schema;
  const auto plan_with = [](const std::function<void(Json&)>& edit) {
    Json plan = *foundation::read_json(fixtures::research_plan_json(1));
    edit(plan);
    return Json{{"plan", plan}};
  };
  const auto valid = [&](const Json& arguments) {
    return remote_connectors::schema::validate_value_against_schema(arguments, schema).has_value();
  };
  EXPECT_TRUE(valid(plan_with([](Json&) {})));
  EXPECT_TRUE(valid(plan_with([](Json& p) { p["limits"]["maxPageBytes"] = 262144; })));

  const std::vector<std::pair<std::string, std::function<void(Json&)>>> refused = {
      {"33 propositions",
       [](Json& p) {
         for (int i = 0; i < 32; ++i) p["propositions"].push_back(p["propositions"][0]);
       }},
      {"41 queries",
       [](Json& p) {
         for (int i = 0; i < 40; ++i) p["queries"].push_back(p["queries"][0]);
       }},
      {"9 candidates",
       [](Json& p) {
         for (int i = 0; i < 9; ++i) {
           p["candidates"].push_back({{"candidateId", "c"},
                                      {"name", "n"},
                                      {"location", "l"},
                                      {"discoveryEvidenceIds", {"e"}}});
         }
       }},
      {"9-character asOfDate",
       [](Json& p) { p["propositions"][0]["freshness"]["asOfDate"] = "2025-1-01"; }},
      {"maxRetries 2", [](Json& p) { p["limits"]["maxRetries"] = 2; }},
  };
  for (const auto& [name, edit] : refused) EXPECT_FALSE(valid(plan_with(edit))) << name;
}

TEST(RegisterWebCapabilities, EntersTheThreeInOrderAndStopsAtAClash) {
  test_support::TempDir first_root;
  test_support::TempDir second_root;
  auto registry = direct::DirectExecution::create(
      "web-test", *idempotency::DurableEffectJournal::open(
                      idempotency::effect_journal_path(first_root.path())));
  ASSERT_TRUE(registry.has_value());
  auto browser = std::make_shared<const visible_browser::VisibleBrowserManager>();
  ASSERT_TRUE(register_web_capabilities(*registry, browser, std::nullopt, {}).has_value());
  for (const char* id :
       {"web.public.retrieve", "web.public.research", "browser.visible.navigate"}) {
    EXPECT_TRUE(registry->manifest().get(id) != nullptr) << id;
  }

  auto clashing = direct::DirectExecution::create(
      "web-test", *idempotency::DurableEffectJournal::open(
                      idempotency::effect_journal_path(second_root.path())));
  ASSERT_TRUE(clashing
                  ->register_capability(public_research_descriptor(),
                                        std::make_shared<PublicResearchExecutor>(
                                            provider::ProviderAdapters{}, nullptr),
                                        std::make_shared<PublicResearchVerifier>(nullptr))
                  .has_value());
  auto refused = register_web_capabilities(*clashing, browser, std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "capability manifest is invalid: capability web.public.research is already registered");
  EXPECT_TRUE(clashing->manifest().get("web.public.retrieve") != nullptr);
  EXPECT_TRUE(clashing->manifest().get("browser.visible.navigate") == nullptr);
}

}  // namespace
}  // namespace vask::execution::web::runtime
