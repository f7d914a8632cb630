#include "workflow/compiler/compile_checks.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::workflow::compiler {
namespace {

using foundation::Json;

TEST(CompileChecksTest, DisplayTextCountsTrimmedCharactersAndRefusesControls) {
  const std::string e_acute = "\xC3\xA9";
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += e_acute;
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {eighty, true},        {eighty + "x", false},     {"   ", false},
      {"  Notes  ", true},   {"Morning\tnotes", false}, {"Notes\n", false},
      {"\xC2\x85Notes", false},  // U+0085 is trimmed as white space, yet a control character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_display_text(c.text, 1, 80).has_value(), c.valid) << c.text;
  }
  EXPECT_TRUE(validate_display_text("", 0, 240));
}

TEST(CompileChecksTest, MachineIdentifiersAreBoundedAsciiWithFivePunctuationMarks) {
  EXPECT_TRUE(validate_machine_id(std::string(80, 's'), 80));
  EXPECT_TRUE(validate_machine_id("files.read", 160));
  EXPECT_TRUE(validate_machine_id("a-b.c/d:e_f", 160));
  for (const std::string bad : {std::string(81, 's'), std::string(), std::string("my step"),
                                std::string("caf\xC3\xA9")}) {
    const CompileStatus refused = validate_machine_id(bad, 80);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "workflow identifier is invalid: " + bad);
  }
}

TEST(CompileChecksTest, OrdersStepsInWavesByIdentifier) {
  auto step = [](std::string id, std::vector<std::string> depends_on) {
    contracts::WorkflowStepProposal proposal;
    proposal.step_id = std::move(id);
    proposal.depends_on = std::move(depends_on);
    return proposal;
  };
  EXPECT_EQ(topological_order({step("A", {}), step("B", {"A"}), step("C", {})}).value(),
            (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(topological_order({step("b", {}), step("a", {})}).value(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(topological_order({step("a", {"b"}), step("b", {"a"}), step("c", {})}).error().kind,
            WorkflowCompileErrorKind::GraphCycle);
}

TEST(CompileChecksTest, RequiredNamesComeFromTheTopAndCombinatorsOnly) {
  const Json schema = Json::parse(
      R"({"required":["a",5],"properties":{"n":{"required":["inner"]}},)"
      R"("anyOf":[{"required":["b"]}],"allOf":[{"oneOf":[{"required":["c"]}]}]})");
  std::set<std::string> names;
  collect_required_argument_fields(schema, names, 0);
  EXPECT_EQ(names, (std::set<std::string>{"a", "b", "c"}));
}

TEST(CompileChecksTest, ModelSchemaOfAComputerMutationDropsTheObservationBinding) {
  const Json schema = Json::parse(
      R"({"required":["reference","text",1,"pageGeneration"],"properties":{"a":{},)"
      R"("observationId":{},"b":{},"c":{},"reference":{}}})");
  EXPECT_EQ(foundation::write_compact_json(workflow_model_arguments_schema("computer.type", schema)),
            R"({"required":["text",1],"properties":{"a":{},"c":{},"b":{}}})");
  EXPECT_EQ(workflow_model_arguments_schema("files.read", schema), schema);
}

}  // namespace
}  // namespace vask::workflow::compiler
