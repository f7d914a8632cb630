#include "turns/tool_proposals/local_mcp_contract_binding.hpp"
#include "turns/tool_proposals/internal/contract_entries.hpp"
#include "turns/tool_proposals/internal/json_members.hpp"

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

ToolProposalResult<Json> tool_alternative(const Json& tool, std::vector<std::string>& seen) {
  const Json* name = json_member(tool, "name");
  if (name == nullptr || !name->is_string()) return invalid_arguments();
  const std::string& text = name->get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxToolNameBytes ||
      std::ranges::find(seen, text) != seen.end()) {
    return invalid_arguments();
  }
  seen.push_back(text);
  const Json* schema = json_member(tool, "argumentsSchema");
  if (schema == nullptr || !schema->is_object()) return invalid_arguments();
  const Json* description = json_member(tool, "description");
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
  auto entry = contract_tool_entry(contract, capability);
  if (!entry) return std::unexpected(entry.error());
  if (*entry == nullptr) return not_offered();
  if (!(*entry)->is_object()) return invalid_arguments();
  (**entry)["argumentsSchema"] = bound;

  auto alternative = contract_answer_alternative(contract, capability);
  if (!alternative) return std::unexpected(alternative.error());
  if (*alternative == nullptr) return not_offered();
  const Json::json_pointer arguments_at("/properties/arguments");
  if (!(*alternative)->contains(arguments_at)) return invalid_arguments();
  (*alternative)->at(arguments_at) = bound;
  return {};
}

}  // namespace

ToolProposalStatus bind_trusted_local_mcp_tool_contract(Json& contract, const Json& catalog) {
  try {
    const Json* source = json_member(catalog, "sourceType");
    const Json* entries = json_member(catalog, "tools");
    if (source == nullptr || *source != "configured_local_mcp_catalog" || entries == nullptr ||
        !entries->is_array()) {
      return invalid_arguments();
    }
    for (const Json& entry : *entries) {
      const Json* id = json_member(entry, "capabilityId");
      if (id == nullptr || !id->is_string()) return invalid_arguments();
      const std::string& capability = id->get_ref<const std::string&>();
      if (capability == "mcp.local.tools.list") continue;
      if (capability != "mcp.local.tool.invoke_read" &&
          capability != "mcp.local.tool.invoke_mutation") {
        return invalid_arguments();
      }
      const Json* tools = json_member(entry, "tools");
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
    const auto instructions =
        contract.is_object() ? contract.find("instructions") : contract.end();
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
