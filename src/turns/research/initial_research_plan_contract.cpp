#include "turns/research/initial_research_plan_contract.hpp"

#include <initializer_list>

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using Refusal = std::unexpected<std::string_view>;

constexpr std::string_view kResearchCapability = "web.public.research";

// The value at the object path `keys` under `value`, or null.
Json* at_path(Json& value, std::initializer_list<std::string_view> keys) {
  Json* current = &value;
  for (const std::string_view key : keys) {
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    current = &*found;
  }
  return current;
}

bool is_research(Json& value, std::initializer_list<std::string_view> keys) {
  const Json* id = at_path(value, keys);
  return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == kResearchCapability;
}

}  // namespace

std::expected<void, std::string_view> constrain_arguments_schema(Json& schema) {
  Json* properties = at_path(schema, {"properties", "plan", "properties"});
  if (properties == nullptr || !properties->is_object()) {
    return Refusal("the public-research arguments schema has no plan properties");
  }
  if (properties->contains("objective") && properties->contains("mode")) {
    for (const char* key : {"requestedCandidateCount", "comparisonPolicy", "propositions", "queries"}) {
      if (!properties->contains(key)) return Refusal("the compact public-research schema is incomplete");
    }
    return {};
  }
  Json* candidates = at_path(*properties, {"candidates"});
  if (candidates == nullptr || !candidates->is_object()) {
    return Refusal("the public-research plan schema has no candidate array");
  }
  (*candidates)["maxItems"] = 0;
  Json* proposition = at_path(*properties, {"propositions", "items", "properties"});
  if (proposition == nullptr || !proposition->is_object()) {
    return Refusal("the public-research plan schema has no proposition properties");
  }
  for (const char* key : {"subjectId", "dimensionId", "observedValue"}) {
    (*proposition)[key] = Json{{"type", "null"}};
  }
  Json* queries = at_path(*properties, {"queries"});
  if (queries == nullptr || !queries->is_object()) {
    return Refusal("the public-research plan schema has no query array");
  }
  (*queries)["minItems"] = 4;
  return {};
}

std::expected<void, std::string_view> constrain_initial_research_plan_contract(Json& contract) {
  if (!contract.is_object()) return Refusal("the initial tool contract is not an object");
  Json* tools = at_path(contract, {"tools"});
  if (tools == nullptr || !tools->is_array()) return Refusal("the initial tool contract has no tools");
  Json* tool = nullptr;
  for (Json& entry : *tools) {
    if (is_research(entry, {"capabilityId"})) {
      tool = &entry;
      break;
    }
  }
  if (tool == nullptr) return Refusal("the initial tool contract has no public-research tool");
  Json* arguments = at_path(*tool, {"argumentsSchema"});
  if (arguments == nullptr) return Refusal("the public-research tool has no arguments schema");
  if (auto constrained = constrain_arguments_schema(*arguments); !constrained) return constrained;

  Json* alternatives = at_path(contract, {"outputSchema", "properties", "proposals", "items", "oneOf"});
  if (alternatives == nullptr || !alternatives->is_array()) {
    return Refusal("the initial tool output schema has no proposal alternatives");
  }
  for (Json& alternative : *alternatives) {
    if (!is_research(alternative, {"properties", "capabilityId", "const"})) continue;
    Json* proposal_arguments = at_path(alternative, {"properties", "arguments"});
    if (proposal_arguments == nullptr) {
      return Refusal("the public-research proposal has no arguments schema");
    }
    return constrain_arguments_schema(*proposal_arguments);
  }
  return Refusal("the initial tool output schema has no public-research proposal");
}

}  // namespace vask::turns::runtime
