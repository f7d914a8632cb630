#include "workflow/compiler/compile_checks.hpp"

#include <map>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "workflow/resolver/step_resolution.hpp"
#include "workflow/schema/argument_schema_validation.hpp"

namespace vask::workflow::compiler {
namespace {

using foundation::Json;
using Kind = WorkflowCompileErrorKind;

bool is_machine_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

constexpr std::string_view kObservationBindingFields[] = {"observationId", "pageGeneration",
                                                          "reference"};

bool is_observation_binding_field(const Json& name) {
  if (!name.is_string()) return false;
  for (std::string_view field : kObservationBindingFields) {
    if (name.get_ref<const std::string&>() == field) return true;
  }
  return false;
}

}  // namespace

CompileStatus validate_machine_id(std::string_view text, std::size_t max_bytes) {
  bool valid = !text.empty() && text.size() <= max_bytes;
  for (char c : text) valid = valid && is_machine_id_byte(c);
  if (!valid) return compile_error(Kind::IdentifierInvalid, std::string(text));
  return {};
}

CompileStatus validate_display_text(std::string_view text, std::size_t min, std::size_t max) {
  const std::size_t count = foundation::count_scalar_values(foundation::trim_white_space(text));
  if (count < min || count > max || foundation::has_control_character(text)) {
    return compile_error(Kind::DisplayTextInvalid);
  }
  return {};
}

CompileResult<std::vector<std::string>> topological_order(
    const std::vector<contracts::WorkflowStepProposal>& steps) {
  std::map<std::string, std::set<std::string>> pending;
  for (const contracts::WorkflowStepProposal& step : steps) {
    pending[step.step_id].insert(step.depends_on.begin(), step.depends_on.end());
  }
  std::vector<std::string> order;
  std::set<std::string> placed;
  while (!pending.empty()) {
    std::vector<std::string> wave;
    for (const auto& [step_id, dependencies] : pending) {
      bool ready = true;
      for (const std::string& dependency : dependencies) ready = ready && placed.contains(dependency);
      if (ready) wave.push_back(step_id);
    }
    if (wave.empty()) return compile_error(Kind::GraphCycle);
    for (std::string& step_id : wave) {
      pending.erase(step_id);
      placed.insert(step_id);
      order.push_back(std::move(step_id));
    }
  }
  return order;
}

bool schema_requires_arguments(const Json& schema) {
  return !schema::validate_schema_bound_arguments(schema, Json::object());
}

void collect_required_argument_fields(const Json& schema, std::set<std::string>& names,
                                      std::size_t depth) {
  if (depth > kMaxRequiredFieldDepth || !schema.is_object()) return;
  if (const auto required = schema.find("required");
      required != schema.end() && required->is_array()) {
    for (const Json& name : *required) {
      if (name.is_string()) names.insert(name.get<std::string>());
    }
  }
  for (const char* combinator : {"anyOf", "oneOf", "allOf"}) {
    const auto branches = schema.find(combinator);
    if (branches == schema.end() || !branches->is_array()) continue;
    for (const Json& branch : *branches) collect_required_argument_fields(branch, names, depth + 1);
  }
}

CompileStatus validate_pause(contracts::WorkflowPauseReason reason,
                             const std::vector<std::string>& missing_fields,
                             const routing::CapabilityDescriptor& descriptor) {
  if (missing_fields.empty() || missing_fields.size() > kMaxMissingFields) {
    return compile_error(Kind::PauseUnbound);
  }
  std::set<std::string> seen;
  for (const std::string& name : missing_fields) {
    if (CompileStatus id = validate_machine_id(name, kMaxCapabilityIdBytes); !id) return id;
    if (!seen.insert(name).second) return compile_error(Kind::PauseUnbound);
  }
  if (reason == contracts::WorkflowPauseReason::external_configuration) return {};
  std::set<std::string> required;
  collect_required_argument_fields(descriptor.downstream_model_schema, required, 0);
  bool bound = schema_requires_arguments(descriptor.downstream_model_schema) && !required.empty();
  for (const std::string& name : missing_fields) bound = bound && required.contains(name);
  if (!bound) return compile_error(Kind::PauseUnbound);
  return {};
}

Json workflow_model_arguments_schema(std::string_view capability_id, const Json& schema) {
  Json copy = schema;
  if (!resolver::is_computer_mutation(capability_id) || !copy.is_object()) return copy;
  if (const auto required = copy.find("required");
      required != copy.end() && required->is_array()) {
    Json kept = Json::array();
    for (const Json& name : *required) {
      if (!is_observation_binding_field(name)) kept.push_back(name);
    }
    *required = std::move(kept);
  }
  if (const auto properties = copy.find("properties");
      properties != copy.end() && properties->is_object()) {
    for (std::string_view field : kObservationBindingFields) {
      foundation::json_swap_remove(*properties, field);
    }
  }
  return copy;
}

std::optional<std::string> bound_goal(const routing::TurnDecision& decision,
                                      std::string_view capability_id) {
  for (const routing::ProposedCapability& proposed : decision.proposed_capabilities) {
    if (proposed.capability_id == capability_id) return proposed.goal_id;
  }
  if (!decision.normalized_goals.empty()) return decision.normalized_goals.front().goal_id;
  return std::nullopt;
}

}  // namespace vask::workflow::compiler
