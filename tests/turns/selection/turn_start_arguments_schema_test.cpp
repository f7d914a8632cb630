#include "turns/selection/turn_start_arguments_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote_connectors/schema/value_validation.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

routing::CapabilityDescriptor descriptor(std::string id, Json downstream = Json::object()) {
  routing::CapabilityDescriptor d;
  d.capability_id = std::move(id);
  d.router_description = "Does a thing.";
  d.downstream_model_schema = std::move(downstream);
  return d;
}

Json word_arguments(Json filename, Json page_count, std::string markdown = "# Q3\nBody") {
  return Json::object({{"title", "Q3"},
                       {"contentMarkdown", std::move(markdown)},
                       {"outputFilename", std::move(filename)},
                       {"openAfterCreate", false},
                       {"pageCount", std::move(page_count)}});
}

TEST(TurnStartArgumentsSchema, WordExportSchemaIsFixedAndChecksItsFields) {
  const Json schema = model_turn_start_arguments_schema(
      descriptor("deliverables.export_executive_docx", Json::object({{"type", "string"}})));
  EXPECT_EQ(schema,
            model_turn_start_arguments_schema(descriptor("deliverables.export_executive_docx")));
  struct Case {
    Json arguments;
    bool valid;
  };
  const std::vector<Case> cases = {
      {word_arguments("Report.docx", 1), true},
      {word_arguments(nullptr, 12), true},
      {word_arguments(nullptr, nullptr), true},
      {word_arguments("a/Report.docx", 1), false},
      {word_arguments("a\\Report.docx", 1), false},
      {word_arguments("Report.DOCX", 1), false},
      {word_arguments("Report.docx.exe", 1), false},
      {word_arguments(std::string(251, 'r') + ".docx", 1), false},  // 256 characters
      {word_arguments(nullptr, 0), false},
      {word_arguments(nullptr, 13), false},
      {word_arguments(nullptr, "3"), false},
      {word_arguments(nullptr, 1, std::string(1536000, 'm')), true},
      {word_arguments(nullptr, 1, ""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        remote_connectors::schema::validate_value_against_schema(c.arguments, schema).has_value(),
        c.valid)
        << c.arguments["outputFilename"] << " " << c.arguments["pageCount"];
  }
}

TEST(TurnStartArgumentsSchema, OtherCapabilitiesUseTheirModelFacingSchema) {
  const Json declared = Json::object({{"type", "object"}, {"additionalProperties", false}});
  const Json entry =
      model_work_plan_capability_catalog_entry(descriptor("apple.notes.read", declared));
  EXPECT_EQ(entry, Json::object({{"capabilityId", "apple.notes.read"},
                                 {"description", "Does a thing."},
                                 {"argumentsSchema", declared}}));
  // Excel is not special here: it gets its compact model-facing schema, not the declared one.
  EXPECT_NE(
      model_turn_start_arguments_schema(descriptor("deliverables.export_financial_xlsx", declared)),
      declared);
}

TEST(TurnStartArgumentsSchema, CapabilityWithoutAModelFacingSchemaRefusesEveryValue) {
  const Json schema = model_turn_start_arguments_schema(descriptor("artifacts.export"));
  EXPECT_EQ(schema, Json::object({{"not", Json::object()}}));
  EXPECT_FALSE(
      remote_connectors::schema::validate_value_against_schema(Json::object(), schema).has_value());
}

}  // namespace
}  // namespace vask::turns::selection
