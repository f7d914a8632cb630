#include "workflow/contracts/compiled_workflow_graph.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::workflow::contracts {
namespace {

using foundation::Json;

// One step of each kind; the pause carries a template, the text escapes a tab, a line feed, an
// accented letter and U+001F.
constexpr std::string_view kGraphText =
    R"({"schemaVersion":1,"workflowId":"workflow_0123","workflowVersion":4294967295,)"
    R"("originTurnId":"turn-1","decisionDigest":"dd","capabilityManifestVersion":"v1",)"
    R"("name":"Tab\there\nand caf\u00e9\u001f","description":"","steps":[)"
    R"({"kind":"effect","stepId":"a","goalId":"g1","capabilityId":"files.read","dependsOn":[],)"
    R"("effect":{"schemaVersion":1,"operation":"read","capabilityId":"files.read",)"
    R"("canonicalResources":[],"destinations":[],"recipients":[],"dataClasses":[],)"
    R"("objectCount":0,"blastRadius":1,"reversibility":"no_mutation","externality":"local_only",)"
    R"("privilegeLevel":"standard","executableCode":false,"originTurnId":"turn-1",)"
    R"("proposedActionId":"a","resolvedArgumentDigest":"r","idempotencyKey":"k"},)"
    R"("arguments":{"schemaVersion":1,"capabilityId":"files.read","operation":"read",)"
    R"("value":{"z":1,"a":2.5}}},)"
    R"({"kind":"deferred","stepId":"b","goalId":"g1","capabilityId":"apple.mail.send",)"
    R"("dependsOn":["a"],"modelArguments":{"to":"x"}},)"
    R"({"kind":"pause","stepId":"c","goalId":"g1","capabilityId":"computer.type",)"
    R"("dependsOn":["a","b"],"reason":"external_configuration","missingFields":["reference"],)"
    R"("argumentTemplate":{"text":"hi"}}]})";

std::string utf8_escaped_name() { return "Tab\there\nand caf\xC3\xA9\x1F"; }

TEST(CompiledWorkflowGraphTest, TextReadBackWritesTheSameBytesAndDigest) {
  // The \u00e9 escape reads as the two UTF-8 bytes and is written as them.
  std::string expected(kGraphText);
  expected.replace(expected.find("\\u00e9"), 6, "\xC3\xA9");
  const auto graph = read_compiled_workflow_graph(kGraphText);
  ASSERT_TRUE(graph) << graph.error().message;
  EXPECT_EQ(graph->name, utf8_escaped_name());
  ASSERT_EQ(graph->steps.size(), 3u);
  EXPECT_EQ(compiled_workflow_graph_text(*graph), expected);
  EXPECT_EQ(compiled_workflow_graph_digest(*graph), foundation::sha256_hex(expected));
  const auto again = read_compiled_workflow_graph(expected);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *graph);
  EXPECT_EQ(step_binding(graph->steps[2]).depends_on, (std::vector<std::string>{"a", "b"}));
}

TEST(CompiledWorkflowGraphTest, PauseTemplateAbsentOrNullIsLeftOutAndKindMayComeLast) {
  for (const char* step :
       {R"({"stepId":"c","goalId":"g","capabilityId":"x","dependsOn":[],"reason":"missing_information","missingFields":["f"],"argumentTemplate":null,"kind":"pause"})",
        R"({"kind":"pause","stepId":"c","goalId":"g","capabilityId":"x","dependsOn":[],"reason":"missing_information","missingFields":["f"]})"}) {
    const auto read = foundation::read_json_value<CompiledWorkflowStep>(Json::parse(step));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*read)),
              R"({"kind":"pause","stepId":"c","goalId":"g","capabilityId":"x","dependsOn":[],)"
              R"("reason":"missing_information","missingFields":["f"]})");
  }
}

TEST(CompiledWorkflowGraphTest, EmptyStepsAndTheLargestVersionRoundTrip) {
  CompiledWorkflowGraph graph;
  graph.workflow_version = 4294967295u;
  const std::string text = compiled_workflow_graph_text(graph);
  EXPECT_NE(text.find(R"("steps":[])"), std::string::npos);
  const auto read = read_compiled_workflow_graph(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, graph);
}

TEST(CompiledWorkflowGraphTest, RefusesWhatTheWriterNeverProduces) {
  const Json valid = foundation::read_json(kGraphText).value();
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  const Case cases[] = {
      {"extra top-level member", [](Json& g) { g["extra"] = 1; }},
      {"missing member", [](Json& g) { g.erase("description"); }},
      {"workflowVersion above u32", [](Json& g) { g["workflowVersion"] = 4294967296u; }},
      {"schemaVersion 65536", [](Json& g) { g["schemaVersion"] = 65536; }},
      {"fractional version", [](Json& g) { g["workflowVersion"] = 1.0; }},
      {"extra step member", [](Json& g) { g["steps"][1]["note"] = "x"; }},
      {"unknown kind", [](Json& g) { g["steps"][1]["kind"] = "Deferred"; }},
      {"missing kind", [](Json& g) { g["steps"][1].erase("kind"); }},
      {"unknown reason", [](Json& g) { g["steps"][2]["reason"] = "approval"; }},
      {"dependsOn not strings", [](Json& g) { g["steps"][1]["dependsOn"] = Json::array({1}); }},
  };
  for (const Case& c : cases) {
    Json broken = valid;
    c.change(broken);
    EXPECT_FALSE(read_compiled_workflow_graph(foundation::write_compact_json(broken))) << c.name;
  }
}

TEST(WorkflowStateTextsTest, ParseOnlyTheirOwnExactTexts) {
  EXPECT_EQ(foundation::find_enum<WorkflowStepState>("recovery_required"),
            WorkflowStepState::recovery_required);
  for (const char* text : {"Recovery_required", " paused", "", "completed", "cancelled"}) {
    EXPECT_FALSE(foundation::find_enum<WorkflowStepState>(text)) << text;
  }
  EXPECT_FALSE(foundation::find_enum<WorkflowInstanceStatus>("verified"));
  EXPECT_EQ(foundation::find_enum<WorkflowInstanceStatus>("cancelled"),
            WorkflowInstanceStatus::cancelled);
}

}  // namespace
}  // namespace vask::workflow::contracts
