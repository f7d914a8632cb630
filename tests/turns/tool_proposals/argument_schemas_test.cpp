#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/compact_research_model_schema.hpp"
#include "turns/tool_proposals/compact_xlsx_model_schema.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/model_facing_arguments_schema.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json schema_json(std::string_view text) { return foundation::read_json(text).value(); }

// SHA-256 (sha256sum) and length of compact texts written by hand from the schema tables.
struct Golden {
  const char* capability_id;
  const char* sha256;
  std::size_t bytes;
};

void expect_golden(const Json& schema, const Golden& golden) {
  const std::string text = foundation::write_compact_json(schema);
  EXPECT_EQ(text.size(), golden.bytes) << golden.capability_id << ": " << text;
  EXPECT_EQ(foundation::sha256_hex(text), golden.sha256) << golden.capability_id << ": " << text;
}

TEST(DirectTurnModelSchemaTest, FixedFileSchemasArePinned) {
  const Golden goldens[] = {
      {"files.read", "2d6fcf7074e8036abc452b68a0f4e830c64ec719820c4a05067048be0a298d51", 914},
      {"files.write", "097b5c23e6d689328273e82fd4e535e96baa3b0724efb878a85160938e09f983", 953},
      {"files.trash", "9cbd1511ae5a1ed76f685b1bb4d09f809eb3ca058d5110831da5480e0769cbcf", 835},
      {"files.list", "0b9f7e0e8eb887d7a57be83a1f87c74508ddcaec56ab8650aff3f0823101be3e", 1206},
      {"files.move", "380a59c236e35d05744cd52d196ba888b4c88bc4a413323514950724f2c57366", 1205},
      // Permanent deletion names its item exactly like trash.
      {"files.delete_permanently",
       "9cbd1511ae5a1ed76f685b1bb4d09f809eb3ca058d5110831da5480e0769cbcf", 835},
  };
  for (const Golden& golden : goldens) {
    // The declared schema is not consulted, whatever it is.
    const auto schema = direct_turn_model_schema(golden.capability_id, Json(nullptr));
    ASSERT_TRUE(schema) << golden.capability_id;
    expect_golden(*schema, golden);
  }
}

TEST(DirectTurnModelSchemaTest, OtherIdsGetTheirDeclaredSchemaUnchanged) {
  for (const char* id : {"Files.read", "files.read ", "files.reads", "web.public.retrieve"}) {
    for (const char* declared : {"null", R"("text")", "[1,{}]", R"({"b":1,"a":2})"}) {
      const auto schema = direct_turn_model_schema(id, schema_json(declared));
      ASSERT_TRUE(schema) << id;
      EXPECT_EQ(foundation::write_compact_json(*schema), declared) << id;
    }
  }
}

TEST(DirectTurnModelSchemaTest, ArtifactExportNeedsANativeSelection) {
  for (const char* declared : {"null", R"({"type":"object","properties":{},"required":[]})"}) {
    const auto schema = direct_turn_model_schema("artifacts.export", schema_json(declared));
    ASSERT_FALSE(schema);
    EXPECT_EQ(schema.error(), ToolProposalError::native_selection_required("artifacts.export"));
    EXPECT_EQ(schema.error().diagnostic_code(), "native_selection_required");
  }
}

TEST(DirectTurnModelSchemaTest, RootRemovalSwapsTheLastPropertyIn) {
  struct Case {
    const char* capability_id;
    const char* declared;
    const char* expected;  // nullptr: invalid arguments
  };
  const Case cases[] = {
      {"artifacts.create",
       R"({"type":"object","properties":{"destinationRoot":{},"title":{},"format":{}},)"
       R"("required":["destinationRoot",1,"title","destinationRoot",null]})",
       R"({"type":"object","properties":{"format":{},"title":{}},"required":[1,"title",null]})"},
      {"code.apply_patch",
       R"({"properties":{"a":1,"qualificationRoot":2},"required":["qualificationRoot"]})",
       R"({"properties":{"a":1},"required":[]})"},
      {"code.apply_patch", R"({"properties":{"qualificationRoot":2},"required":["a"]})", nullptr},
      {"code.apply_patch", R"({"properties":{"qualificationRoot":2}})", nullptr},
      {"code.apply_patch", R"({"properties":{"qualificationRoot":2},"required":{}})", nullptr},
      {"code.apply_patch", R"({"properties":{"a":1},"required":["qualificationRoot"]})", nullptr},
      {"code.apply_patch", R"({"properties":[],"required":["qualificationRoot"]})", nullptr},
      {"artifacts.create", R"({"required":["destinationRoot"]})", nullptr},
      {"artifacts.create", "null", nullptr},
  };
  for (const Case& c : cases) {
    const Json declared = schema_json(c.declared);
    const auto schema = direct_turn_model_schema(c.capability_id, declared);
    EXPECT_EQ(foundation::write_compact_json(declared), c.declared);
    if (c.expected == nullptr) {
      ASSERT_FALSE(schema) << c.declared;
      EXPECT_EQ(schema.error(), ToolProposalError::invalid_arguments());
    } else {
      ASSERT_TRUE(schema) << c.declared;
      EXPECT_EQ(foundation::write_compact_json(*schema), c.expected);
    }
  }
}

TEST(DirectTurnModelSchemaTest, RegisteredToolRunnerGainsTheSystemLsFolderChoice) {
  const Json declared = schema_json(
      R"({"type":"object","allOf":[{"old":true}],"properties":{"toolId":{"type":"string"},)"
      R"("qualificationRoot":{"type":"string"},"exactPath":{"old":1},"location":{},)"
      R"("relativePath":{}},"required":["toolId","qualificationRoot"]})");
  const auto schema = direct_turn_model_schema("system.registered_tool.run", declared);
  ASSERT_TRUE(schema);
  const std::string exact =
      R"({"type":"string","minLength":1,"maxLength":8192,"description":"Exact folder path )"
      R"(copied byte-for-byte from the user's request for system.ls. Never infer, shorten, )"
      R"(broaden, or invent a path."})";
  const std::string choose =
      R"({"type":"boolean","const":true,"description":"Use the native macOS folder picker for )"
      R"(system.ls when the user did not provide one exact path or native special-folder )"
      R"(name."})";
  const std::string folder_one_of =
      R"([{"required":["location"],"not":{"anyOf":[{"required":["exactPath"]},)"
      R"({"required":["chooseFolder"]}]}},{"required":["exactPath"],"not":{"anyOf":[)"
      R"({"required":["location"]},{"required":["relativePath"]},{"required":["chooseFolder"]}]}},)"
      R"({"required":["chooseFolder"],"not":{"anyOf":[{"required":["location"]},)"
      R"({"required":["relativePath"]},{"required":["exactPath"]}]}}])";
  const std::string expected =
      R"({"type":"object","allOf":[{"if":{"properties":{"toolId":{"const":"system.ls"}},)"
      R"("required":["toolId"]},"then":{"properties":{"location":{"enum":["home","desktop",)"
      R"("documents","downloads"]},"relativePath":{"type":"string","minLength":1,)"
      R"("maxLength":2048},"exactPath":{"type":"string","minLength":1,"maxLength":8192},)"
      R"("chooseFolder":{"type":"boolean","const":true}},"not":{"anyOf":[{"required":[)"
      R"("workingDirectory"]},{"required":["inputRelativePath"]},{"required":[)"
      R"("outputRelativePath"]}]},"oneOf":)" +
      folder_one_of +
      R"(},"else":{"not":{"anyOf":[{"required":["location"]},{"required":["relativePath"]},)"
      R"({"required":["exactPath"]},{"required":["chooseFolder"]}]}}}],"properties":{)"
      R"("toolId":{"type":"string"},"relativePath":{},"exactPath":)" +
      exact + R"(,"location":{},"chooseFolder":)" + choose + R"(},"required":["toolId"]})";
  EXPECT_EQ(foundation::write_compact_json(*schema), expected);
}

TEST(ModelFacingArgumentsSchemaTest, FileCapabilitiesGetOneVariantPerPlace) {
  const Golden goldens[] = {
      {"files.read", "abc1e5b10c5cbae89cac5494d88fabc131962b112d3ad7241d4a265a1f59f7b1", 932},
      {"files.write", "d039ca056b639cc5e3c9b49b604638161b3cb1bd0ea93bc4bad1b56015ca59c1", 1012},
      {"files.list", "f4b753fa30d3fd3f96cc4c1c43cb779cb7391f19434d5cc9da157e17d2e87efb", 1196},
  };
  for (const Golden& golden : goldens) {
    const auto schema = model_facing_arguments_schema(golden.capability_id, Json::object());
    ASSERT_TRUE(schema) << golden.capability_id;
    expect_golden(*schema, golden);
  }
}

TEST(ModelFacingArgumentsSchemaTest, CompactSchemasArePinned) {
  const Golden goldens[] = {
      {"deliverables.export_financial_xlsx",
       "7d884e6dc7e501974e81e2615f7d3c023adfcbb0685d489a89cfd04c4f61cb8f", 3426},
      {"web.public.research", "c93d823a8fa42b8d597ee4f845fd96b2014250efd1b22673314bee55d3092b88",
       2823},
  };
  for (const Golden& golden : goldens) {
    const auto schema = model_facing_arguments_schema(golden.capability_id, Json(nullptr));
    ASSERT_TRUE(schema) << golden.capability_id;
    expect_golden(*schema, golden);
  }
  EXPECT_EQ(foundation::write_compact_json(compact_xlsx_model_schema()),
            foundation::write_compact_json(compact_xlsx_model_schema()));
  EXPECT_EQ(foundation::write_compact_json(compact_research_model_schema()),
            foundation::write_compact_json(compact_research_model_schema()));
}

TEST(ModelFacingArgumentsSchemaTest, OtherIdsPassThroughTheDirectTurnSchema) {
  const Json declared = schema_json(R"({"type":"object","properties":{"q":{}}})");
  for (const char* id : {"Files.read", "web.public.Research", "document.project.query"}) {
    const auto schema = model_facing_arguments_schema(id, declared);
    ASSERT_TRUE(schema) << id;
    EXPECT_EQ(*schema, declared) << id;
  }
  const auto exported = model_facing_arguments_schema("artifacts.export", declared);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().diagnostic_code(), "native_selection_required");
}

TEST(SourceBackedReconstructionSchemaTest, EnvelopeOfOneSourceBackedWordProposalIsPinned) {
  expect_golden(
      source_backed_proposal_reconstruction_schema(),
      {"reconstruction", "62ce6d55b6786c040d32f8c360b6baeafd8a16bb2a649c3be31bc5a6ba8939c5", 1924});
}

}  // namespace
}  // namespace vask::turns::tool_proposals
