#include <algorithm>

#include "turns/tool_proposals/internal/contract_entries.hpp"
#include "turns/tool_proposals/internal/json_members.hpp"

namespace vask::turns::tool_proposals {

using foundation::Json;

ToolProposalResult<Json*> contract_tool_entry(Json& contract, std::string_view capability) {
  if (!contract.is_object() || !contract.contains("tools") || !contract["tools"].is_array()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  Json& tools = contract["tools"];
  const auto entry = std::ranges::find_if(tools, [&](const Json& tool) {
    const Json* id = json_member(tool, "capabilityId");
    return id != nullptr && *id == capability;
  });
  return entry == tools.end() ? nullptr : &*entry;
}

ToolProposalResult<Json*> contract_answer_alternative(Json& contract, std::string_view capability) {
  const Json::json_pointer alternatives_at("/outputSchema/properties/proposals/items/oneOf");
  bool present = false;
  try {
    present = contract.contains(alternatives_at) && contract.at(alternatives_at).is_array();
  } catch (...) {
    present = false;
  }
  if (!present) return std::unexpected(ToolProposalError::invalid_arguments());
  Json& alternatives = contract.at(alternatives_at);
  const auto alternative = std::ranges::find_if(alternatives, [&](const Json& candidate) {
    const Json* properties = json_member(candidate, "properties");
    const Json* id = properties == nullptr ? nullptr : json_member(*properties, "capabilityId");
    const Json* constant = id == nullptr ? nullptr : json_member(*id, "const");
    return constant != nullptr && *constant == capability;
  });
  return alternative == alternatives.end() ? nullptr : &*alternative;
}

}  // namespace vask::turns::tool_proposals
