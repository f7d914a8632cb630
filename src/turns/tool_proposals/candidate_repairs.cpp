#include "turns/tool_proposals/candidate_repairs.hpp"

#include <array>
#include <string_view>

#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kMaxToolNameBytes = 256;
constexpr std::array<std::string_view, 12> kPlanRootDuplicates = {
    "planId", "plan_id", "candidates", "requestedCandidateCount", "requested_candidate_count",
    "selectionMode", "selection_mode", "comparisonPolicy", "comparison_policy", "propositions",
    "queries", "limits"};

bool is_local_mcp_invoke(std::string_view capability_id) {
  return capability_id == "mcp.local.tool.invoke_read" ||
         capability_id == "mcp.local.tool.invoke_mutation";
}

Json* proposals_of(Json& candidate) {
  if (!candidate.is_object()) return nullptr;
  const auto found = candidate.find("proposals");
  return found != candidate.end() && found->is_array() ? &*found : nullptr;
}

const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

void repair_capability_alias(Json& proposals, const std::vector<std::string>& tools) {
  for (Json& proposal : proposals) {
    const auto id = proposal.is_object() ? proposal.find("capabilityId") : proposal.end();
    if (!proposal.is_object() || id == proposal.end() || !id->is_string()) continue;
    const auto& written = id->get_ref<const std::string&>();
    if (std::ranges::find(tools, written) != tools.end()) continue;
    std::size_t matches = 0;
    const std::string* match = nullptr;
    for (const std::string& tool : tools) {
      if (tool == written || (tool == kMailDraft && written == "apple.mail.compose")) {
        ++matches;
        match = &tool;
      }
    }
    if (matches == 1) *id = *match;
  }
}

ToolProposalStatus wrap_local_mcp_tool(Json& candidate, const std::vector<std::string>& tools,
                                       const std::optional<Json>& catalog) {
  if (!catalog || tools.size() != 1 || !is_local_mcp_invoke(tools.front())) return {};
  const std::string& capability = tools.front();
  const auto refuse = [] { return std::unexpected(ToolProposalError::invalid_arguments()); };
  const Json* source = member(*catalog, "sourceType");
  if (source == nullptr || *source != "configured_local_mcp_catalog") return refuse();
  const Json* entries = member(*catalog, "tools");
  if (entries == nullptr || !entries->is_array()) return refuse();
  const Json* entry = nullptr;
  std::size_t matching = 0;
  for (const Json& candidate_entry : *entries) {
    const Json* id = member(candidate_entry, "capabilityId");
    if (id != nullptr && id->is_string() && *id == capability) {
      ++matching;
      entry = &candidate_entry;
    }
  }
  if (matching != 1) return refuse();
  const Json* entry_tools = member(*entry, "tools");
  if (entry_tools == nullptr || !entry_tools->is_array()) return refuse();
  if (entry_tools->size() != 1) return {};
  const Json& tool = (*entry_tools)[0];
  const Json* name = member(tool, "name");
  if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty() ||
      name->get_ref<const std::string&>().size() > kMaxToolNameBytes) {
    return refuse();
  }
  const Json* schema = member(tool, "argumentsSchema");
  if (schema == nullptr || !schema->is_object()) return refuse();

  Json* proposals = proposals_of(candidate);
  if (proposals == nullptr || proposals->size() != 1) return {};
  Json& proposal = (*proposals)[0];
  const Json* id = member(proposal, "capabilityId");
  if (id == nullptr || !id->is_string() || *id != capability) return {};
  const auto arguments = proposal.find("arguments");
  if (arguments == proposal.end() || !arguments->is_object() || arguments->contains("toolName")) {
    return {};
  }
  Json tool_arguments = *arguments;
  if (arguments->size() == 1 && arguments->contains("toolArguments")) {
    tool_arguments = (*arguments)["toolArguments"];
    if (!tool_arguments.is_object()) return refuse();
  }
  if (auto valid = validate_object_schema(tool_arguments, *schema); !valid) return valid;
  Json wrapped = Json::object();
  wrapped["toolName"] = *name;
  wrapped["toolArguments"] = std::move(tool_arguments);
  *arguments = std::move(wrapped);
  return {};
}

bool is_folder_listing(const Json& proposal) {
  const Json* id = member(proposal, "capabilityId");
  if (id == nullptr || !id->is_string()) return false;
  if (*id == "files.list") return true;
  const Json* arguments = member(proposal, "arguments");
  const Json* tool = arguments == nullptr ? nullptr : member(*arguments, "toolId");
  return *id == "system.registered_tool.run" && tool != nullptr && *tool == "system.ls";
}

void clean_folder_listings(Json& proposals) {
  for (Json& proposal : proposals) {
    if (!is_folder_listing(proposal) || !proposal["arguments"].is_object()) continue;
    Json& arguments = proposal["arguments"];
    if (const Json* choose = member(arguments, "chooseFolder");
        choose != nullptr && choose->is_boolean() && !choose->get<bool>()) {
      foundation::json_swap_remove(arguments, "chooseFolder");
    }
  }
  for (Json& proposal : proposals) {
    if (!is_folder_listing(proposal) || !proposal["arguments"].is_object()) continue;
    Json& arguments = proposal["arguments"];
    if (const Json* relative = member(arguments, "relativePath");
        relative != nullptr && relative->is_string() && relative->get_ref<const std::string&>().empty()) {
      foundation::json_swap_remove(arguments, "relativePath");
    }
  }
}

void drop_plan_root_duplicates(Json& candidate, const Json& proposals) {
  if (proposals.size() != 1) return;
  const Json& proposal = proposals[0];
  const Json* id = member(proposal, "capabilityId");
  const Json* arguments = member(proposal, "arguments");
  if (id == nullptr || *id != kPublicResearch || arguments == nullptr || !arguments->is_object()) {
    return;
  }
  const Json* plan = member(*arguments, "plan");
  if (plan == nullptr) plan = member(*arguments, "researchPlan");
  if (plan == nullptr || !plan->is_object()) return;
  std::vector<std::string_view> noted;
  for (std::string_view name : kPlanRootDuplicates) {
    const Json* at_root = member(candidate, name);
    const Json* in_plan = member(*plan, name);
    if (at_root != nullptr && in_plan != nullptr && foundation::json_equal(*at_root, *in_plan)) {
      noted.push_back(name);
    }
  }
  for (std::string_view name : noted) foundation::json_swap_remove(candidate, name);
}

}  // namespace

ToolProposalStatus repair_normalized_candidate(Json& candidate,
                                               const std::vector<std::string>& capability_ids,
                                               const std::optional<Json>& catalog) {
  const std::vector<std::string> tools = tool_capabilities(capability_ids);
  if (Json* proposals = proposals_of(candidate)) repair_capability_alias(*proposals, tools);
  if (auto wrapped = wrap_local_mcp_tool(candidate, tools, catalog); !wrapped) return wrapped;
  if (Json* proposals = proposals_of(candidate)) {
    clean_folder_listings(*proposals);
    const Json plan_proposals = *proposals;
    drop_plan_root_duplicates(candidate, plan_proposals);
  }
  return {};
}

}  // namespace vask::turns::tool_proposals
