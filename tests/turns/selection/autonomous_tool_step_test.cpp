#include "turns/selection/autonomous_tool_step.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "remote_connectors/schema/value_validation.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::string_view kEveryTool =
    "Return one proposal for every tools entry, in the same order.";

Json proposal_alternative(const std::string& id, Json arguments) {
  Json properties = Json{{"capabilityId", Json{{"const", id}}}, {"arguments", arguments}};
  return Json{{"type", "object"}, {"properties", properties}};
}

// A tool proposal contract of the shape the contract builder makes, for `ids`.
Json tool_contract(const std::vector<std::string>& ids) {
  Json tools = Json::array();
  Json alternatives = Json::array();
  Json examples = Json::array();
  for (const auto& id : ids) {
    const Json path = Json{{"type", "string"}};
    const Json schema = Json{{"type", "object"}, {"properties", Json{{"path", path}}}};
    tools.push_back(Json{{"capabilityId", id}, {"argumentsSchema", schema}, {"maximumCalls", 3}});
    alternatives.push_back(proposal_alternative(id, schema));
    examples.push_back(Json{{"capabilityId", id}, {"arguments", Json::object()}});
  }
  Json contract = Json::object();
  contract["tools"] = tools;
  const Json proposals = Json{
      {"type", "array"}, {"minItems", 2}, {"items", Json{{"oneOf", alternatives}}}};
  contract["outputSchema"] =
      Json{{"type", "object"}, {"properties", Json{{"proposals", proposals}}}};
  contract["instructions"] = Json::array({kEveryTool, "Keep ids.", kEveryTool});
  contract["exampleOutput"] = Json{{"proposals", examples}};
  return contract;
}

std::vector<std::string> contract_keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(AutonomousToolStepContract, MessagesLimitsAndInstructions) {
  const Json contract = tool_contract({"files.read", "files.list"});
  const std::vector<AutonomousMessage> messages = {{AutonomousMessageRole::tool, "listed"}};
  const Json step = autonomous_tool_step_contract(contract, messages, false);
  EXPECT_EQ(foundation::write_compact_json(step["autonomousMessages"]),
            R"([{"role":"tool","content":"listed"}])");
  EXPECT_EQ(step["maximumSteps"], 8);
  EXPECT_EQ(contract_keys(step["tools"][0]),
            (std::vector<std::string>{"capabilityId", "argumentsSchema", "maximumCalls"}));
  EXPECT_EQ(step["tools"][0]["maximumCalls"], 8);
  EXPECT_EQ(step["outputSchema"]["properties"]["proposals"]["minItems"], 1);
  ASSERT_EQ(step["instructions"].size(), 2u);
  EXPECT_EQ(step["instructions"][0], "Keep ids.");
  EXPECT_TRUE(step["instructions"][1].get<std::string>().starts_with(
      "Propose only the next runnable call or independent calls."));
  EXPECT_EQ(contract["tools"][0]["maximumCalls"], 3);  // the input is not changed

  Json without_min = contract;
  without_min["outputSchema"]["properties"]["proposals"].erase("minItems");
  EXPECT_FALSE(autonomous_tool_step_contract(without_min, {}, false)["outputSchema"]["properties"]
                   ["proposals"]
                       .contains("minItems"));
}

TEST(AutonomousToolStepContract, FinalResponseAlternativeComesLast) {
  Json contract = Json::object();
  contract["tools"] = Json::array();
  contract["outputSchema"] = Json{{"type", "object"}};
  contract["instructions"] = Json::array();
  const Json step = autonomous_tool_step_contract(contract, {}, true);
  EXPECT_EQ(contract_keys(step), (std::vector<std::string>{"tools", "maximumSteps", "instructions",
                                                     "autonomousMessages", "outputSchema"}));
  const Json& final_schema = step["outputSchema"]["oneOf"][1];
  EXPECT_EQ(foundation::write_compact_json(final_schema),
            R"({"type":"object","additionalProperties":false,"required":["finalResponse",)"
            R"("evidenceDisposition"],"properties":{"finalResponse":{"type":"string",)"
            R"("minLength":1},"evidenceDisposition":{"type":"string","enum":["complete",)"
            R"("limited","not_applicable"]}}})");
  struct Case {
    Json answer;
    bool valid;
  };
  const std::vector<Case> cases = {
      {Json{{"finalResponse", "Done."}, {"evidenceDisposition", "limited"}}, true},
      {Json{{"finalResponse", ""}, {"evidenceDisposition", "limited"}}, false},
      {Json{{"finalResponse", "x"}, {"evidenceDisposition", "limited"}, {"extra", 1}}, false},
      {Json{{"finalResponse", "x"}, {"evidenceDisposition", "partial"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remote_connectors::schema::validate_value_against_schema(c.answer, final_schema)
                  .has_value(),
              c.valid)
        << c.answer.dump();
  }
}

TEST(ToolProposalStepForHandler, InstructionsAndParsersByAcceptedSet) {
  const auto manifest = routing::testing::manifest_with({"files.read"}, {});
  const Json contract = tool_contract({"files.read"});
  struct Case {
    RuntimeCapabilityHandler handler;
    std::vector<std::string> ids;
    std::string_view instruction_start;
    ToolProposalHandler parser;
  };
  const std::vector<Case> cases = {
      {RuntimeCapabilityHandler::office_deliverable, {"deliverables.export_executive_docx"},
       "Return the complete requested Word document",
       ToolProposalHandler::registered_executive_docx},
      {RuntimeCapabilityHandler::office_deliverable,
       {"deliverables.export_executive_docx", "deliverables.export_financial_xlsx"},
       "The accepted compiler matches", ToolProposalHandler::registered_standard},
      {RuntimeCapabilityHandler::apple_automation, {"apple.mail.draft", "apple.shortcuts.run"},
       "Return the schema-bound Apple automation proposal",
       ToolProposalHandler::registered_standard},
      {RuntimeCapabilityHandler::private_document, {"document.project.query"},
       "Return the schema-bound private document proposal",
       ToolProposalHandler::registered_standard},
      {RuntimeCapabilityHandler::other, {"files.read"}, "Return the schema-bound tool proposal for",
       ToolProposalHandler::registered_standard},
  };
  for (const auto& c : cases) {
    routing::TurnExecutionContext context;
    context.capability_ids = c.ids;
    const auto step = tool_proposal_step_for_handler(c.handler, context, manifest, contract, {});
    ASSERT_TRUE(step) << c.instruction_start;
    EXPECT_TRUE(step->instruction.starts_with(c.instruction_start)) << step->instruction;
    EXPECT_EQ(step->handler, c.parser);
    EXPECT_EQ(step->contract["maximumSteps"], 8);
  }
  // The workbook's own contract replaces the tool contract; without the capability it fails.
  routing::TurnExecutionContext workbook;
  workbook.capability_ids = {"deliverables.export_financial_xlsx"};
  const auto failed = tool_proposal_step_for_handler(RuntimeCapabilityHandler::office_deliverable,
                                                     workbook, manifest, contract, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().diagnostic_code(), "capability_unavailable");
  EXPECT_EQ(tool_proposal_handler_name(ToolProposalHandler::registered_financial_xlsx),
            "registered_financial_xlsx");
}

TEST(ProjectToolContractToOneCapability, NarrowsToolAlternativeAndExample) {
  const Json contract = tool_contract({"files.read", "files.list"});
  const auto narrowed = project_tool_contract_to_one_capability(contract, "files.list");
  ASSERT_TRUE(narrowed) << narrowed.error();
  ASSERT_EQ((*narrowed)["tools"].size(), 1u);
  EXPECT_EQ((*narrowed)["tools"][0]["capabilityId"], "files.list");
  const Json& proposals = (*narrowed)["outputSchema"]["properties"]["proposals"];
  EXPECT_EQ(proposals["minItems"], 1);
  EXPECT_EQ(proposals["maxItems"], 1);
  EXPECT_EQ(proposals["items"]["properties"]["capabilityId"]["const"], "files.list");
  EXPECT_EQ((*narrowed)["exampleOutput"]["proposals"].size(), 1u);
  EXPECT_EQ((*narrowed)["instructions"], contract["instructions"]);

  Json reordered = contract;  // key order alone does not make the schemas differ
  reordered["tools"][1]["argumentsSchema"] =
      Json{{"properties", Json{{"path", {{"type", "string"}}}}}, {"type", "object"}};
  EXPECT_TRUE(project_tool_contract_to_one_capability(reordered, "files.list"));
  Json no_example = contract;
  no_example.erase("exampleOutput");
  EXPECT_FALSE(project_tool_contract_to_one_capability(no_example, "files.list")
                   ->contains("exampleOutput"));
}

TEST(ProjectToolContractToOneCapability, RefusalsInCheckOrder) {
  const Json contract = tool_contract({"files.read", "files.list"});
  struct Case {
    std::function<void(Json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](Json& c) { c = Json::array(); },
       "the explicit-tag continuation contract is not an object"},
      {[](Json& c) { c.erase("tools"); },
       "the explicit-tag continuation contract has no tool array"},
      {[](Json& c) { c["tools"].push_back(c["tools"][1]); },
       "the next explicit-tag capability has no unique tool contract"},
      {[](Json& c) { c["outputSchema"]["properties"]["proposals"]["items"].erase("oneOf"); },
       "the explicit-tag continuation contract has no proposal alternatives"},
      {[](Json& c) { c["outputSchema"]["properties"]["proposals"]["items"]["oneOf"].erase(1); },
       "the next explicit-tag capability has no unique proposal schema"},
      {[](Json& c) { c["tools"][1]["argumentsSchema"] = Json::object(); },
       "the next explicit-tag tool and proposal argument schemas do not match"},
      {[](Json& c) { c["exampleOutput"] = Json::object(); },
       "the explicit-tag continuation example output is invalid"},
      {[](Json& c) { c["exampleOutput"]["proposals"].erase(1); },
       "the next explicit-tag capability has no unique example proposal"},
  };
  for (const auto& c : cases) {
    Json changed = contract;
    c.change(changed);
    const auto narrowed = project_tool_contract_to_one_capability(changed, "files.list");
    ASSERT_FALSE(narrowed) << c.message;
    EXPECT_EQ(narrowed.error(), c.message);
  }
}

TEST(CapabilityToolProposalDigest, CompactJsonInStoredOrder) {
  EXPECT_EQ(capability_tool_proposal_digest({"files.read", Json{{"path", "a"}}}),
            foundation::sha256_hex(R"({"capabilityId":"files.read","arguments":{"path":"a"}})"));
  EXPECT_NE(capability_tool_proposal_digest({"x", Json{{"a", 1}, {"b", 2}}}),
            capability_tool_proposal_digest({"x", Json{{"b", 2}, {"a", 1}}}));
}

TEST(ParseToolProposalsForHandler, MissingParsersAnswerTheirCodes) {
  const auto manifest = routing::testing::manifest_with({"files.read"}, {});
  routing::TurnExecutionContext context;
  context.capability_ids = {"files.read"};
  const std::optional<Json> none;
  const std::optional<Json> plan = Json::object();
  const foundation::SystemClock clock;
  const auto parse = [&](ToolProposalHandler handler, const std::optional<Json>& research_plan) {
    return parse_tool_proposals_for_handler(
        handler, "{}",
        {context, manifest, none, research_plan, std::nullopt, clock,
         tool_proposals::deliverable_argument_models()});
  };
  const auto code = [&](ToolProposalHandler handler, const std::optional<Json>& research_plan) {
    return std::string(parse(handler, research_plan).outcome.error().diagnostic_code());
  };
  EXPECT_EQ(code(ToolProposalHandler::research_enrichment_delta, none), "invalid_arguments");
  EXPECT_EQ(code(ToolProposalHandler::research_enrichment_delta, plan), "resolver_unavailable");
  // A Word recovery needs a turn that accepts exactly the Word export.
  EXPECT_EQ(code(ToolProposalHandler::registered_executive_docx, none), "invalid_output");
  EXPECT_FALSE(parse(ToolProposalHandler::registered_standard, none).outcome);
}

}  // namespace
}  // namespace vask::turns::selection
