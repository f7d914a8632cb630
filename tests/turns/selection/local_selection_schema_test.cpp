#include "turns/selection/local_selection_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

Json full_schema_with(std::vector<Json> capability_ids, std::vector<Json> fact_ids = {}) {
  return native_capability_selection_output_schema(std::move(capability_ids), std::move(fact_ids));
}

Json read(const char* text) { return *foundation::read_json(text); }

bool has_description(const Json& node) {
  if (node.is_object()) {
    if (node.contains("description")) return true;
    for (const auto& [key, child] : node.items()) {
      if (has_description(child)) return true;
    }
  } else if (node.is_array()) {
    for (const Json& child : node) {
      if (has_description(child)) return true;
    }
  }
  return false;
}

TEST(LocalSelectionSchema, CompactSchemaEqualsIndependentlyBuiltBytes) {
  // Bytes and digest printed by selection_schema_golden.py for the same input as the full schema.
  const Json compact = local_capability_selection_schema(full_schema_with(
      {"files.read", "document.search", "deliverables.export_executive_docx",
       "deliverables.export_financial_xlsx", "web.public.retrieve", "web.public.research"},
      {"fact-1"}));
  const std::string text = foundation::write_compact_json(compact);
  EXPECT_EQ(text.size(), 4543u);
  EXPECT_EQ(foundation::sha256_hex(text),
            "661d1978e86873a7d938cb8b2106a55bf385eb452bf3ba331573b6df2474becf");
  EXPECT_FALSE(has_description(compact));
}

TEST(LocalSelectionSchema, WithoutNativeBranchTwoBranchesAndAnyOfForVaryingProperties) {
  const Json compact = local_capability_selection_schema(full_schema_with({}, {}));
  const Json& branches = compact["oneOf"];
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0]["required"], Json::array({"capabilityId", "finalResponse"}));
  EXPECT_EQ(branches[0]["properties"].begin().key(), "capabilityId");
  const Json& flat = branches[1]["properties"];
  EXPECT_EQ(branches[1]["required"], Json::array({"evidenceAuthority", "deliverableKind"}));
  // current_request and public_bounded: two distinct evidenceAuthority schemas.
  ASSERT_TRUE(flat["evidenceAuthority"].contains("anyOf"));
  EXPECT_EQ(flat["evidenceAuthority"]["anyOf"].size(), 2u);
  // One response-shape schema everywhere: used as it is.
  EXPECT_FALSE(flat["responseShape"].contains("anyOf"));
  EXPECT_EQ(std::prev(flat.end()).key(), "finalResponse");
}

TEST(LocalSelectionSchema, StrippedDescriptionTakesTheLastMembersPlace) {
  // A description that is not the last member is replaced by the object's last member.
  const Json compact =
      local_capability_selection_schema(read(R"({"oneOf":[{"type":"object","description":"d",
        "properties":{"nativeCapabilityId":{"type":"string"},"responseShape":{"type":"null"}},
        "required":["nativeCapabilityId"]}]})"));
  EXPECT_EQ(foundation::write_compact_json(compact["oneOf"][0]),
            R"({"type":"object","required":["capabilityId"],"properties":{"capabilityId":)"
            R"({"type":"string"},"responseShape":{"type":"null"}}})");
}

struct ExpandCase {
  const char* name;
  const char* answer;
  const char* expanded;
};

TEST(LocalSelectionSchema, ExpansionToTheFullForm) {
  const std::vector<ExpandCase> cases = {
      {"bounded search",
       R"({"evidenceAuthority":"public_bounded","deliverableKind":"conversation"})",
       R"({"evidencePlan":{"evidenceAuthority":"public_bounded","requestedCandidateCount":1,)"
       R"("privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":"conversation",)"
       R"("nativeCapabilityIds":[],"requestedFilename":null},"responseShape":null,)"
       R"("finalResponse":null,"initialProposal":null})"},
      {"excel gets an empty formula list",
       R"({"evidenceAuthority":"current_request","deliverableKind":"office_document",)"
       R"("nativeCapabilityIds":["deliverables.export_financial_xlsx"]})",
       R"({"evidencePlan":{"evidenceAuthority":"current_request","requestedCandidateCount":null,)"
       R"("privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":)"
       R"("office_document","nativeCapabilityIds":["deliverables.export_financial_xlsx"],)"
       R"("requestedFilename":null,"requestedStructure":{"formulas":[]}},"responseShape":null,)"
       R"("finalResponse":null,"initialProposal":null})"},
      {"given structure copied whatever the kind",
       R"({"evidenceAuthority":"current_request","deliverableKind":"conversation",)"
       R"("requestedStructure":7,"tableColumns":["A"]})",
       R"({"evidencePlan":{"evidenceAuthority":"current_request","requestedCandidateCount":null,)"
       R"("privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":)"
       R"("conversation","nativeCapabilityIds":[],"requestedFilename":null,)"
       R"("requestedStructure":7,"tableColumns":["A"]},"responseShape":null,)"
       R"("finalResponse":null,"initialProposal":null})"},
      {"null capability", R"({"capabilityId":null,"finalResponse":"Hi","followUpSuggestions":[]})",
       R"({"followUpSuggestions":[],"finalResponse":"Hi"})"},
      {"named capability", R"({"capabilityId":"apple.mail.read"})",
       R"({"nativeCapabilityId":"apple.mail.read"})"},
  };
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(foundation::write_compact_json(expand_local_capability_selection(read(c.answer))),
              c.expanded)
        << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::selection
