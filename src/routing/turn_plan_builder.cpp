// build_turn_plan and the search for an Office file name typed in the prompt.
#include <algorithm>
#include <set>

#include "routing/internal/value_rules.hpp"
#include "routing/turn_plan.hpp"

namespace vask::routing {
namespace {

using Kind = TurnPlanErrorKind;

constexpr std::string_view kDocxCapability = "deliverables.export_executive_docx";
constexpr std::string_view kXlsxCapability = "deliverables.export_financial_xlsx";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";
constexpr std::string_view kResearchCapability = "web.public.research";

// Punctuation stripped from both ends of a prompt word before it is taken as a file name.
constexpr std::string_view kWrappers[] = {"\"",
                                          "'",
                                          "(",
                                          ")",
                                          ",",
                                          ".",
                                          ":",
                                          ";",
                                          "<",
                                          ">",
                                          "[",
                                          "]",
                                          "`",
                                          "{",
                                          "}",
                                          "\xE2\x80\x98",
                                          "\xE2\x80\x99",
                                          "\xE2\x80\x9C",
                                          "\xE2\x80\x9D"};

std::string_view strip_wrappers(std::string_view word) {
  bool stripped = true;
  while (stripped && !word.empty()) {
    stripped = false;
    for (const std::string_view wrapper : kWrappers) {
      if (word.starts_with(wrapper)) {
        word.remove_prefix(wrapper.size());
        stripped = true;
      }
      if (word.ends_with(wrapper)) {
        word.remove_suffix(wrapper.size());
        stripped = true;
      }
    }
  }
  return word;
}

ReasoningProviderConstraint constraint_for(ReasoningRoute route) {
  return route == ReasoningRoute::cloud ? ReasoningProviderConstraint::configured_cloud
         : route == ReasoningRoute::deterministic
             ? ReasoningProviderConstraint::deterministic_native
             : ReasoningProviderConstraint::on_device;
}

ContentModelTarget target_for(ReasoningRoute route) {
  return route == ReasoningRoute::cloud           ? ContentModelTarget::configured_cloud
         : route == ReasoningRoute::deterministic ? ContentModelTarget::deterministic_native
                                                  : ContentModelTarget::active_on_device;
}

}  // namespace

foundation::Result<TurnPlan> build_turn_plan(const TurnSnapshot& snapshot,
                                             const TurnDecision& decision, TurnPlanInputs inputs,
                                             std::vector<std::string> further_capability_ids,
                                             const CapabilityManifest& manifest,
                                             TurnNetworkPolicy network_policy) {
  if (decision.reasoning_route == ReasoningRoute::clarify ||
      decision.mode == TurnMode::clarification) {
    return turn_plan_failure(Kind::clarification_is_not_accepted);
  }
  std::set<std::string> capabilities(std::make_move_iterator(further_capability_ids.begin()),
                                     std::make_move_iterator(further_capability_ids.end()));
  for (const ProposedCapability& proposal : decision.proposed_capabilities) {
    capabilities.insert(proposal.capability_id);
  }
  if (inputs.requested_filename) {
    if (auto ok = validate_filename(*inputs.requested_filename); !ok) {
      return std::unexpected(ok.error());
    }
    const auto office = office_binding_for_filename(*inputs.requested_filename);
    if (!office) return turn_plan_failure(Kind::unsupported_office_filename);
    capabilities.insert(std::string(office->first));
  }

  TurnPlan plan;
  plan.required_capability_ids.assign(capabilities.begin(), capabilities.end());
  for (const std::string& id : plan.required_capability_ids) {
    const CapabilityDescriptor* descriptor = manifest.get(id);
    if (descriptor == nullptr) return turn_plan_failure(Kind::capability_unavailable, id);
    plan.execution_bindings.push_back({id, ExecutionLocus::trusted_local_broker,
                                       descriptor->native_executor_id,
                                       descriptor->resource_resolver_id});
  }

  const bool financial = capabilities.contains(std::string(kXlsxCapability));
  const bool office = financial || capabilities.contains(std::string(kDocxCapability));
  const bool is_public = capabilities.contains(std::string(kRetrieveCapability)) ||
                         capabilities.contains(std::string(kResearchCapability));
  const bool native_effect =
      std::any_of(capabilities.begin(), capabilities.end(), [](const auto& id) {
        return id != kXlsxCapability && id != kDocxCapability && id != kRetrieveCapability &&
               id != kResearchCapability && !id.starts_with("document.");
      });

  if (office) {
    plan.output_kind = TurnOutputKind::office_deliverable;
  } else if (decision.mode == TurnMode::workflow) {
    plan.output_kind = TurnOutputKind::workflow;
  } else if (inputs.requested_output_kind == TurnOutputKind::rendered_structured_text) {
    plan.output_kind = TurnOutputKind::rendered_structured_text;
  } else if (native_effect) {
    plan.output_kind = TurnOutputKind::native_effect;
  } else {
    plan.output_kind = inputs.requested_output_kind.value_or(TurnOutputKind::conversational_prose);
  }
  plan.output_schema_id = std::string(office && financial ? "vask.financial_xlsx_content.v1"
                                                          : output_schema_for(plan.output_kind));

  using E = PlanEvidenceRequirement;
  const bool deterministic_execution = decision.reasoning_route == ReasoningRoute::deterministic &&
                                       (plan.output_kind == TurnOutputKind::native_effect ||
                                        plan.output_kind == TurnOutputKind::workflow);
  if (!deterministic_execution) plan.evidence_requirements.push_back(E::content_model_receipt);
  if (!capabilities.empty()) plan.evidence_requirements.push_back(E::native_receipt);
  if (is_public) plan.evidence_requirements.push_back(E::public_sources);
  if (office) plan.evidence_requirements.push_back(E::verified_office_artifact);

  std::sort(inputs.trusted_fact_refs.begin(), inputs.trusted_fact_refs.end());
  inputs.trusted_fact_refs.erase(
      std::unique(inputs.trusted_fact_refs.begin(), inputs.trusted_fact_refs.end()),
      inputs.trusted_fact_refs.end());

  plan.schema_version = 7;
  plan.turn_id = decision.turn_id;
  plan.evidence_authority = inputs.evidence_authority;
  plan.public_retrieval_mode = inputs.public_retrieval_mode;
  plan.requested_candidate_count = inputs.requested_candidate_count;
  plan.requested_filename = std::move(inputs.requested_filename);
  plan.explicit_tag_binding = std::move(inputs.explicit_tag_binding);
  plan.reasoning_provider_constraint = constraint_for(decision.reasoning_route);
  plan.content_model_target = target_for(decision.reasoning_route);
  plan.network_policy = network_policy;
  plan.provider_availability = snapshot.provider_availability;
  plan.trusted_fact_refs = std::move(inputs.trusted_fact_refs);

  if (auto ok = plan.validate_against_snapshot_and_manifest(snapshot, decision, manifest); !ok) {
    return std::unexpected(ok.error());
  }
  return plan;
}

foundation::Result<std::optional<std::string>> exact_requested_office_filename(
    std::string_view prompt) {
  std::set<std::string, std::less<>> names;
  for (const std::string_view word : split_at_white_space(prompt)) {
    const std::string_view name = strip_wrappers(word);
    if (name.size() < 5 || !office_binding_for_filename(name) || !validate_filename(name)) {
      continue;
    }
    names.insert(std::string(name));
  }
  if (names.empty()) return std::optional<std::string>();
  if (names.size() > 1) return turn_plan_failure(Kind::multiple_office_filenames);
  return std::optional<std::string>(*names.begin());
}

}  // namespace vask::routing
