#include "turns/tool_proposals/research_plan_direct_shape.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "execution/navigation/navigation_capabilities.hpp"
#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/research_plan_decoding.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kResearch = "web.public.research";

bool is_actionable(std::string_view capability_id) {
  constexpr std::array<std::string_view, 3> kReadOnly = {"app.macos.list", "computer.observe",
                                                         "system.runtime_status"};
  for (std::string_view read_only : kReadOnly) {
    if (capability_id == read_only) return false;
  }
  return !execution::navigation::target_for_capability(capability_id).has_value();
}

bool only_research_is_actionable(const std::vector<std::string>& accepted_capability_ids) {
  std::vector<std::string_view> actionable;
  for (const std::string& id : accepted_capability_ids) {
    if (is_actionable(id)) actionable.push_back(id);
  }
  return actionable.size() == 1 && actionable.front() == kResearch;
}

bool is_root_member(std::string_view key) {
  constexpr std::array<std::string_view, 8> kRootMembers = {
      "turnId",  "planId",    "limits",       "plan_id",
      "queries", "proposals", "propositions", "schemaVersion"};
  for (std::string_view member : kRootMembers) {
    if (key == member) return true;
  }
  return false;
}

// Whether `object` has `key` holding a value equal to `value`.
bool repeats(const Json& object, const std::string& key, const Json& value) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && foundation::json_equal(*found, value);
}

// The proposal's arguments wrap a plan: members other than `type` and `arguments` must repeat a
// plan member or a member of the plan's single proposition; they are dropped and the capability
// id added. Returns false when the proposal does not have that shape.
ToolProposalResult<bool> complete_wrapped_plan_proposal(Json& proposal) {
  ToolProposalResult<std::optional<Json>> plan =
      single_research_plan_wrapper(proposal["arguments"]);
  if (!plan) return std::unexpected(plan.error());
  if (!*plan) return false;
  Json single_proposition;
  const auto propositions = (*plan)->find("propositions");
  if (propositions != (*plan)->end() && propositions->is_array() && propositions->size() == 1 &&
      propositions->front().is_object()) {
    single_proposition = propositions->front();
  }
  std::vector<std::string> repeated;
  for (const auto& member : proposal.items()) {
    if (member.key() == "type" || member.key() == "arguments") continue;
    if (!repeats(**plan, member.key(), member.value()) &&
        !repeats(single_proposition, member.key(), member.value())) {
      return false;
    }
    repeated.push_back(member.key());
  }
  const auto type = proposal.find("type");
  if (type != proposal.end() &&
      !(type->is_string() && type->get_ref<const std::string&>() == "object")) {
    return false;
  }
  for (const std::string& key : repeated) foundation::json_swap_remove(proposal, key);
  foundation::json_swap_remove(proposal, "type");
  proposal["capabilityId"] = kResearch;
  return true;
}

// A proposal that holds only `plan` or `researchPlan` becomes a research proposal.
ToolProposalStatus wrap_bare_plan_proposal(Json& proposal) {
  for (const auto& member : proposal.items()) {
    if (member.key() != "plan" && member.key() != "researchPlan") return {};
  }
  const bool both = proposal.contains("plan") && proposal.contains("researchPlan");
  Json plan = proposal.contains("plan") ? proposal["plan"] : Json();
  if (proposal.contains("researchPlan")) plan = proposal["researchPlan"];
  foundation::json_swap_remove(proposal, "plan");
  foundation::json_swap_remove(proposal, "researchPlan");
  if (both) return std::unexpected(ToolProposalError::invalid_output());
  if (!plan.is_object()) return {};
  Json arguments = Json::object();
  arguments["plan"] = std::move(plan);
  proposal = Json::object();
  proposal["capabilityId"] = kResearch;
  proposal["arguments"] = std::move(arguments);
  return {};
}

}  // namespace

ToolProposalStatus normalize_unambiguous_direct_research_plan_shape(
    Json& candidate, const std::vector<std::string>& accepted_capability_ids) {
  if (!only_research_is_actionable(accepted_capability_ids) || !candidate.is_object()) return {};
  for (const auto& member : candidate.items()) {
    if (!is_root_member(member.key())) return {};
  }
  const auto proposals = candidate.find("proposals");
  if (proposals == candidate.end() || !proposals->is_array() || proposals->size() != 1 ||
      !proposals->front().is_object()) {
    return {};
  }
  Json& proposal = proposals->front();
  if (proposal.contains("capabilityId")) return {};
  const auto arguments = proposal.find("arguments");
  if (arguments != proposal.end() && arguments->is_object()) {
    ToolProposalResult<bool> completed = complete_wrapped_plan_proposal(proposal);
    if (!completed) return std::unexpected(completed.error());
    return {};
  }
  if (arguments != proposal.end()) return {};
  return wrap_bare_plan_proposal(proposal);
}

}  // namespace vask::turns::tool_proposals
