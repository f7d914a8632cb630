#include "turns/tool_proposals/local_mcp_contract_binding.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxToolNameBytes = 256;
constexpr std::string_view kLocalMcpInstruction =
    "For a configured local MCP call, copy arguments.toolName exactly from the matching native "
    "toolResultData entry and put only that entry's schema-bound values inside "
    "arguments.toolArguments. Both fields are required.";

std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

ToolProposalResult<Json> tool_alternative(const Json& tool, std::vector<std::string>& seen) {
  const Json* name = member(tool, "name");
  if (name == nullptr || !name->is_string()) return invalid_arguments();
  const std::string& text = name->get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxToolNameBytes ||
      std::ranges::find(seen, text) != seen.end()) {
    return invalid_arguments();
  }
  seen.push_back(text);
  const Json* schema = member(tool, "argumentsSchema");
  if (schema == nullptr || !schema->is_object()) return invalid_arguments();
  const Json* description = member(tool, "description");
  Json tool_name = Json::object();
  tool_name["const"] = text;
  tool_name["description"] = description != nullptr && description->is_string()
                                 ? *description
                                 : Json("Configured local tool");
  Json properties = Json::object();
  properties["toolName"] = std::move(tool_name);
  properties["toolArguments"] = *schema;
  Json alternative = Json::object();
  alternative["type"] = "object";
  alternative["additionalProperties"] = false;
  alternative["required"] = Json::array({"toolName", "toolArguments"});
  alternative["properties"] = std::move(properties);
  return alternative;
}

ToolProposalStatus bind_capability(Json& contract, const std::string& capability,
                                   const Json& bound) {
  const auto not_offered = [&] {
    return std::unexpected(ToolProposalError::capability_not_accepted(capability));
  };
  const auto tools = contract.is_object() ? contract.find("tools") : contract.end();
  if (!contract.is_object() || tools == contract.end() || !tools->is_array()) {
    return invalid_arguments();
  }
  const auto entry = std::ranges::find_if(*tools, [&](const Json& tool) {
    const Json* id = member(tool, "capabilityId");
    return id != nullptr && *id == capability;
  });
  if (entry == tools->end()) return not_offered();
  if (!entry->is_object()) return invalid_arguments();
  (*entry)["argumentsSchema"] = bound;

  const Json::json_pointer alternatives_at("/outputSchema/properties/proposals/items/oneOf");
  if (!contract.contains(alternatives_at) || !contract.at(alternatives_at).is_array()) {
    return invalid_arguments();
  }
  Json& alternatives = contract.at(alternatives_at);
  const Json::json_pointer const_at("/properties/capabilityId/const");
  const auto alternative = std::ranges::find_if(alternatives, [&](const Json& candidate) {
    return candidate.is_object() && candidate.contains(const_at) &&
           candidate.at(const_at) == capability;
  });
  if (alternative == alternatives.end()) return not_offered();
  const Json::json_pointer arguments_at("/properties/arguments");
  if (!alternative->contains(arguments_at)) return invalid_arguments();
  alternative->at(arguments_at) = bound;
  return {};
}

}  // namespace

ToolProposalStatus bind_trusted_local_mcp_tool_contract(Json& contract, const Json& catalog) {
  try {
    const Json* source = member(catalog, "sourceType");
    const Json* entries = member(catalog, "tools");
    if (source == nullptr || *source != "configured_local_mcp_catalog" || entries == nullptr ||
        !entries->is_array()) {
      return invalid_arguments();
    }
    for (const Json& entry : *entries) {
      const Json* id = member(entry, "capabilityId");
      if (id == nullptr || !id->is_string()) return invalid_arguments();
      const std::string& capability = id->get_ref<const std::string&>();
      if (capability == "mcp.local.tools.list") continue;
      if (capability != "mcp.local.tool.invoke_read" &&
          capability != "mcp.local.tool.invoke_mutation") {
        return invalid_arguments();
      }
      const Json* tools = member(entry, "tools");
      if (tools == nullptr || !tools->is_array() || tools->empty()) return invalid_arguments();
      std::vector<std::string> seen;
      Json alternatives = Json::array();
      for (const Json& tool : *tools) {
        auto alternative = tool_alternative(tool, seen);
        if (!alternative) return std::unexpected(alternative.error());
        alternatives.push_back(std::move(*alternative));
      }
      Json bound = alternatives.size() == 1 ? alternatives[0] : Json::object();
      if (alternatives.size() > 1) {
        bound["type"] = "object";
        bound["oneOf"] = std::move(alternatives);
      }
      if (auto done = bind_capability(contract, capability, bound); !done) return done;
    }
    const auto instructions = contract.is_object() ? contract.find("instructions") : contract.end();
    if (!contract.is_object() || instructions == contract.end() || !instructions->is_array()) {
      return invalid_arguments();
    }
    instructions->push_back(kLocalMcpInstruction);
    return {};
  } catch (...) {
    // A JSON pointer through a value of another kind: the contract has the wrong shape.
    return invalid_arguments();
  }
}

}  // namespace vask::turns::tool_proposals
