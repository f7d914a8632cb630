#include "turns/tool_proposals/shape_normalizers.hpp"

#include <algorithm>
#include <optional>

#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using foundation::json_swap_remove;

std::unexpected<ToolProposalError> invalid_output() {
  return std::unexpected(ToolProposalError::invalid_output());
}
std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

bool names_single_tool(std::string_view name, const std::string& single) {
  return name == single || (single == kMailDraft && name == "apple.mail.compose");
}

Json proposal_of(std::string_view capability_id, Json arguments) {
  Json proposal = Json::object();
  proposal["capabilityId"] = capability_id;
  proposal["arguments"] = std::move(arguments);
  return proposal;
}

Json envelope_of(Json proposal) {
  Json envelope = Json::object();
  envelope["proposals"] = Json::array({std::move(proposal)});
  return envelope;
}

// Takes the first present member of `names` out of `object`.
std::optional<Json> take_first(Json& object, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const auto found = object.find(name);
    if (found == object.end()) continue;
    Json value = std::move(*found);
    json_swap_remove(object, name);
    return value;
  }
  return std::nullopt;
}

bool only_members(const Json& object, std::initializer_list<std::string_view> allowed) {
  return std::ranges::all_of(object.items(), [&](const auto& member) {
    return std::ranges::find(allowed, member.key()) != allowed.end();
  });
}

}  // namespace

ToolProposalStatus normalize_unambiguous_single_capability_array_shape(
    Json& candidate, const std::vector<std::string>& capability_ids) {
  const auto single = single_tool_capability(capability_ids);
  if (!single || !candidate.is_array() || candidate.size() != 1) return {};
  const Json& element = candidate[0];
  if (!element.is_object() || element.size() != 2 || !element.contains("capabilityId") ||
      !element.contains("proposals")) {
    return {};
  }
  const Json& id = element["capabilityId"];
  if (!id.is_string()) return invalid_output();
  if (id.get_ref<const std::string&>() != *single) {
    return std::unexpected(ToolProposalError::capability_not_accepted(id.get<std::string>()));
  }
  const Json& inner = element["proposals"];
  if (!inner.is_array() || inner.size() != 1 || !inner[0].is_object() || inner[0].size() != 1 ||
      !inner[0].contains("arguments")) {
    return invalid_output();
  }
  candidate = envelope_of(proposal_of(*single, inner[0]["arguments"]));
  return {};
}

void normalize_bare_proposal_array(Json& candidate) {
  if (!candidate.is_array()) return;
  Json envelope = Json::object();
  envelope["proposals"] = std::move(candidate);
  candidate = std::move(envelope);
}

ToolProposalStatus normalize_unambiguous_single_tool_shape(
    Json& candidate, const std::vector<std::string>& capability_ids) {
  const auto single = single_tool_capability(capability_ids);
  if (!single || !candidate.is_object() || candidate.contains("proposals")) return {};
  if (candidate.size() == 1) {
    const auto only = candidate.begin();
    if (names_single_tool(only.key(), *single) && only.value().is_object()) {
      candidate = envelope_of(proposal_of(*single, only.value()));
      return {};
    }
  }
  for (std::string_view name : {"capabilityId", "capability", "tool", "toolName"}) {
    const auto found = candidate.find(name);
    if (found == candidate.end()) continue;
    if (found->is_string() && !names_single_tool(found->get_ref<const std::string&>(), *single)) {
      return std::unexpected(ToolProposalError::capability_not_accepted(found->get<std::string>()));
    }
    break;
  }

  Json loose = candidate;
  Json arguments = Json::object();
  const std::optional<Json> wrapped =
      take_first(loose, {"arguments", "parameters", "input", "payload"});
  if (wrapped) {
    if (wrapped->is_object()) {
      arguments = *wrapped;
    } else if (wrapped->is_array() && *single == kExecutiveDocx) {
      arguments["sections"] = *wrapped;
    } else if (wrapped->is_array() && *single == kFinancialXlsx) {
      arguments["rows"] = *wrapped;
    } else {
      return invalid_arguments();
    }
  }
  for (std::string_view name : {"capabilityId", "capability", "tool", "toolName"}) {
    json_swap_remove(loose, name);
  }
  const std::optional<Json> schema_version = take_first(loose, {"schemaVersion"});
  const std::optional<Json> turn_id = take_first(loose, {"turnId"});
  for (const auto& [name, _] : loose.items()) {
    if (!recoverable_single_tool_argument_key(*single, name)) return {};
  }
  for (const auto& [name, value] : loose.items()) {
    const auto held = arguments.find(name);
    if (held == arguments.end()) {
      arguments[name] = value;
    } else if (foundation::json_equal(*held, value)) {
      *held = value;
    } else {
      return invalid_arguments();
    }
  }
  if (!wrapped && arguments.empty()) return {};
  Json envelope = envelope_of(proposal_of(*single, std::move(arguments)));
  if (schema_version) envelope["schemaVersion"] = *schema_version;
  if (turn_id) envelope["turnId"] = *turn_id;
  candidate = std::move(envelope);
  return {};
}

ToolProposalStatus normalize_unambiguous_envelope_capability_shape(
    Json& candidate, const std::vector<std::string>& capability_ids) {
  const auto single = single_tool_capability(capability_ids);
  if (!single || !candidate.is_object()) return {};
  const auto id = candidate.find("capabilityId");
  if (id == candidate.end() || !id->is_string()) return {};
  const std::string written = id->get<std::string>();
  if (written != *single) return std::unexpected(ToolProposalError::capability_not_accepted(written));
  if (!only_members(candidate, {"schemaVersion", "turnId", "capabilityId", "proposals"})) return {};
  json_swap_remove(candidate, "capabilityId");
  const auto proposals = candidate.find("proposals");
  if (proposals == candidate.end() || !proposals->is_array() || proposals->size() != 1 ||
      !(*proposals)[0].is_object() || (*proposals)[0].contains("capabilityId")) {
    return invalid_output();
  }
  (*proposals)[0]["capabilityId"] = written;
  return {};
}

ToolProposalStatus normalize_unambiguous_registered_tool_shape(
    Json& candidate, const std::vector<std::string>& capability_ids) {
  constexpr std::string_view kRegisteredTool = "system.registered_tool.run";
  const auto single = single_tool_capability(capability_ids);
  if (!single || *single != kRegisteredTool || !candidate.is_object()) return {};
  const auto proposals = candidate.find("proposals");
  if (proposals == candidate.end() || !proposals->is_array() || proposals->size() != 1) return {};
  Json& proposal = (*proposals)[0];
  if (!proposal.is_object() || proposal.contains("capabilityId") || proposal.size() != 2 ||
      !proposal.contains("toolId")) {
    return {};
  }
  Json tool_id = proposal["toolId"];
  json_swap_remove(proposal, "toolId");
  if (!tool_id.is_string()) return invalid_output();
  const auto arguments = proposal.find("arguments");
  if (arguments == proposal.end() || !arguments->is_object() || arguments->contains("toolId")) {
    return invalid_output();
  }
  (*arguments)["toolId"] = std::move(tool_id);
  proposal["capabilityId"] = kRegisteredTool;
  return {};
}

ToolProposalStatus normalize_unambiguous_single_accepted_capability_shape(
    Json& candidate, const std::vector<std::string>& capability_ids) {
  const auto single = single_tool_capability(capability_ids);
  if (!single || !candidate.is_object() ||
      !only_members(candidate, {"turnId", "proposals", "schemaVersion"})) {
    return {};
  }
  const auto proposals = candidate.find("proposals");
  if (proposals == candidate.end() || !proposals->is_array() || proposals->size() != 1) return {};
  Json& proposal = (*proposals)[0];
  if (!proposal.is_object() || !only_members(proposal, {"type", "arguments", "capabilityId"})) {
    return {};
  }
  const auto id = proposal.find("capabilityId");
  if (id != proposal.end() && id->is_string() && id->get_ref<const std::string&>() != *single) {
    return {};
  }
  const auto arguments = proposal.find("arguments");
  if (arguments == proposal.end() || !arguments->is_object()) return {};
  const auto type = proposal.find("type");
  if (type != proposal.end() && *type != "object") return {};
  json_swap_remove(proposal, "type");
  if (!proposal.contains("capabilityId")) proposal["capabilityId"] = *single;
  return {};
}

}  // namespace vask::turns::tool_proposals
