#include "turns/tool_proposals/model_facing_arguments_schema.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "execution/compilers/deliverable_requests/source_backed_docx_model_schema.hpp"
#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/compact_research_model_schema.hpp"
#include "turns/tool_proposals/compact_xlsx_model_schema.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/internal/json_building.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::array<std::string_view, 4> kLocationSelectors = {"location", "relativePath",
                                                                "exactPath", "chooseFolder"};

bool is_location_selector(std::string_view name) {
  return std::ranges::find(kLocationSelectors, name) != kLocationSelectors.end();
}

// One variant of `schema` that keeps of the location selectors only `kept`; the first of them
// becomes required.
Json location_variant(const Json& schema, std::string_view capability_id,
                      const std::vector<std::string_view>& kept) {
  Json variant = schema;
  foundation::json_swap_remove(variant, "oneOf");
  Json properties = Json::object();
  for (auto& [name, property] : variant["properties"].items()) {
    if (!is_location_selector(name) || std::ranges::find(kept, name) != kept.end()) {
      properties[name] = std::move(property);
    }
  }
  variant["properties"] = std::move(properties);

  const auto own = schema.find("required");
  Json required = own != schema.end() && own->is_array() ? *own : Json::array();
  required.push_back(std::string(kept.front()));
  if (kept.front() == "location" && capability_id != "files.list") {
    required.push_back("relativePath");
  }
  variant["required"] = std::move(required);
  return variant;
}

std::vector<std::vector<std::string_view>> location_variants_of(std::string_view capability_id) {
  if (capability_id == "files.read" || capability_id == "files.write") {
    return {{"exactPath"}, {"location", "relativePath"}};
  }
  if (capability_id == "files.list") {
    return {{"location", "relativePath"}, {"exactPath"}, {"chooseFolder"}};
  }
  return {};
}

}  // namespace

ToolProposalResult<Json> model_facing_arguments_schema(std::string_view capability_id,
                                                       const Json& declared_schema) {
  if (capability_id == "deliverables.export_financial_xlsx") return compact_xlsx_model_schema();
  if (capability_id == "web.public.research") return compact_research_model_schema();
  ToolProposalResult<Json> schema = direct_turn_model_schema(capability_id, declared_schema);
  if (!schema) return schema;
  const auto variants = location_variants_of(capability_id);
  if (variants.empty()) return schema;
  Json any_of = Json::array();
  for (const auto& kept : variants)
    any_of.push_back(location_variant(*schema, capability_id, kept));
  Json result = Json::object();
  result["anyOf"] = std::move(any_of);
  return result;
}

Json source_backed_proposal_reconstruction_schema() {
  Json proposal = json_object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", json_texts({"capabilityId", "arguments"})},
       {"properties",
        json_object(
            {{"capabilityId", json_object({{"const", "deliverables.export_executive_docx"}})},
             {"arguments",
              execution::compilers::source_backed_docx_model_schema(std::nullopt)}})}});
  return json_object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", json_texts({"proposals"})},
       {"properties",
        json_object({{"schemaVersion", json_object({{"type", "integer"}})},
                     {"turnId", json_object({{"type", "string"}})},
                     {"proposals", json_object({{"type", "array"},
                                                {"minItems", 1},
                                                {"maxItems", 1},
                                                {"items", std::move(proposal)}})}})}});
}

}  // namespace vask::turns::tool_proposals
