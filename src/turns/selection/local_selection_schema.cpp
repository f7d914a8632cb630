#include "turns/selection/local_selection_schema.hpp"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json_semantics.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::array<std::string_view, 9> kCollectedProperties = {
    "tableColumns",        "responseShape",           "deliverableKind",
    "evidenceAuthority",   "requestedFilename",       "requestedStructure",
    "nativeCapabilityIds", "requestedCandidateCount", "privateDocumentCapabilityIds"};

using Collection = std::map<std::string, std::vector<Json>, std::less<>>;

bool is_collected(std::string_view name) {
  for (const std::string_view collected : kCollectedProperties) {
    if (collected == name) return true;
  }
  return false;
}

// Every distinct schema of the collected property names, depth first, a node before its children.
void collect(const Json& node, Collection& collection) {
  if (node.is_object()) {
    const auto properties = node.find("properties");
    if (properties != node.end() && properties->is_object()) {
      for (const auto& [name, schema] : properties->items()) {
        if (!is_collected(name)) continue;
        std::vector<Json>& schemas = collection[name];
        bool known = false;
        for (const Json& listed : schemas) known = known || foundation::json_equal(listed, schema);
        if (!known) schemas.push_back(schema);
      }
    }
    for (const auto& [key, child] : node.items()) collect(child, collection);
  } else if (node.is_array()) {
    for (const Json& child : node) collect(child, collection);
  }
}

void strip_descriptions(Json& node) {
  if (node.is_object()) {
    foundation::json_swap_remove(node, "description");
    for (auto& [key, child] : node.items()) strip_descriptions(child);
  } else if (node.is_array()) {
    for (Json& child : node) strip_descriptions(child);
  }
}

Json answer_text_schema() {
  return Json::object(
      {{"type", "string"}, {"minLength", 1}, {"maxLength", kFinalResponseMaxScalars}});
}

// `object` with `key` moved to the front; the other members keep their order.
Json with_member_first(const Json& object, std::string_view key) {
  Json reordered = Json::object();
  reordered[std::string(key)] = object[std::string(key)];
  for (const auto& [name, value] : object.items()) {
    if (name != key) reordered[name] = value;
  }
  return reordered;
}

Json rewritten_branch(Json branch) {
  if (!branch.is_object()) return branch;
  const bool final_answer = branch.contains(Json::json_pointer("/properties/finalResponse"));
  Json& properties = branch["properties"];
  if (final_answer) {
    properties["capabilityId"] = Json::object({{"type", "null"}});
    branch["required"] = Json::array({"capabilityId", "finalResponse"});
  } else if (properties.is_object() && properties.contains("nativeCapabilityId")) {
    Json schema = properties["nativeCapabilityId"];
    foundation::json_swap_remove(properties, "nativeCapabilityId");
    properties["capabilityId"] = std::move(schema);
    branch["required"] = Json::array({"capabilityId"});
  }
  if (properties.is_object() && properties.contains("capabilityId")) {
    properties = with_member_first(properties, "capabilityId");
  }
  return branch;
}

Json member_or(const Json& object, const char* key, Json fallback) {
  const Json* value = json_member(object, key);
  return value ? *value : fallback;
}

bool array_contains(const Json& array, std::string_view id) {
  for (const Json& element : array) {
    if (element.is_string() && element.get_ref<const std::string&>() == id) return true;
  }
  return false;
}

}  // namespace

Json local_capability_selection_schema(const Json& full_schema) {
  Collection collection;
  collect(full_schema, collection);
  Json flat = Json::object();
  for (const auto& [name, schemas] : collection) {
    flat[name] = schemas.size() == 1 ? schemas.front() : Json::object({{"anyOf", schemas}});
  }
  flat["finalResponse"] = answer_text_schema();

  Json branches = Json::array();
  const Json* full_branches = json_member(full_schema, "oneOf");
  if (full_branches && full_branches->is_array()) {
    for (const Json& branch : *full_branches) {
      if (!branch.contains(Json::json_pointer("/properties/evidencePlan"))) {
        branches.push_back(rewritten_branch(branch));
      }
    }
  }
  branches.push_back(
      Json::object({{"type", "object"},
                    {"additionalProperties", false},
                    {"required", Json::array({"evidenceAuthority", "deliverableKind"})},
                    {"properties", std::move(flat)}}));
  Json schema = Json::object({{"oneOf", std::move(branches)}});
  strip_descriptions(schema);
  return schema;
}

Json expand_local_capability_selection(const Json& answer) {
  if (answer.contains("evidenceAuthority")) {
    const Json authority = answer["evidenceAuthority"];
    const Json default_count = authority == "public_bounded" ? Json(1) : Json(nullptr);
    Json evidence = Json::object(
        {{"evidenceAuthority", authority},
         {"requestedCandidateCount", member_or(answer, "requestedCandidateCount", default_count)},
         {"privateDocumentCapabilityIds",
          member_or(answer, "privateDocumentCapabilityIds", Json::array())}});
    Json deliverable = Json::object(
        {{"deliverableKind", member_or(answer, "deliverableKind", nullptr)},
         {"nativeCapabilityIds", member_or(answer, "nativeCapabilityIds", Json::array())},
         {"requestedFilename", member_or(answer, "requestedFilename", nullptr)}});
    if (const Json* structure = json_member(answer, "requestedStructure")) {
      deliverable["requestedStructure"] = *structure;
    }
    if (const Json* columns = json_member(answer, "tableColumns")) {
      deliverable["tableColumns"] = *columns;
    }
    const Json& ids = deliverable["nativeCapabilityIds"];
    if (deliverable["deliverableKind"] == "office_document" &&
        !deliverable.contains("requestedStructure") && ids.is_array()) {
      if (array_contains(ids, kExecutiveDocxCapability)) {
        deliverable["requestedStructure"] = Json::object(
            {{"title", nullptr}, {"headings", Json::array()}, {"exactSentences", Json::array()}});
      } else if (array_contains(ids, kFinancialXlsxCapability)) {
        deliverable["requestedStructure"] = Json::object({{"formulas", Json::array()}});
      }
    }
    return Json::object({{"evidencePlan", std::move(evidence)},
                         {"deliverablePlan", std::move(deliverable)},
                         {"responseShape", member_or(answer, "responseShape", nullptr)},
                         {"finalResponse", member_or(answer, "finalResponse", nullptr)},
                         {"initialProposal", nullptr}});
  }
  Json expanded = answer;
  const Json* capability = json_member(answer, "capabilityId");
  foundation::json_swap_remove(expanded, "capabilityId");
  if (capability && !capability->is_null()) expanded["nativeCapabilityId"] = *capability;
  return expanded;
}

}  // namespace vask::turns::selection
