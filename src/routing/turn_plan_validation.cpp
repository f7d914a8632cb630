// The version-aware rules of TurnPlan::validate and its checks against a decision, a snapshot and
// a capability manifest; with the file-name helpers they share with the builder.
#include <algorithm>
#include <cstddef>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/internal/value_rules.hpp"
#include "routing/turn_plan.hpp"

namespace vask::routing {
namespace {

using Kind = TurnPlanErrorKind;

constexpr std::string_view kDocxCapability = "deliverables.export_executive_docx";
constexpr std::string_view kXlsxCapability = "deliverables.export_financial_xlsx";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";
constexpr std::string_view kResearchCapability = "web.public.research";
constexpr std::string_view kDocxContract = "vask.executive_docx_markdown.v1";
constexpr std::string_view kXlsxContract = "vask.financial_xlsx_content.v1";
constexpr std::size_t kOutputSchemaBytes = 160;
constexpr std::size_t kModTagBytes = 160;

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <class E>
bool contains(const std::vector<E>& list, E value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <class E>
bool strictly_ascending(const std::vector<E>& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!(list[i - 1] < list[i])) return false;
  }
  return true;
}

bool is_fact_reference(std::string_view text) {
  return text.size() == 69 && text.starts_with("fact_") && is_lower_hex_digest(text.substr(5));
}

std::size_t position(ReasoningRoute route) { return static_cast<std::size_t>(route); }
std::size_t position(ReasoningProviderConstraint constraint) {
  return static_cast<std::size_t>(constraint);
}
std::size_t position(ContentModelTarget target) { return static_cast<std::size_t>(target); }

foundation::Status validate_tag_binding(const TurnPlan& plan) {
  const auto& binding = *plan.explicit_tag_binding;
  const auto& required = plan.required_capability_ids;
  const auto broken = [] { return turn_plan_failure(Kind::explicit_tag_binding_invariant); };
  if (plan.schema_version < 7 || binding.schema_version != 1) return broken();
  if (binding.mod_tag) {
    const bool valid = binding.tags.empty() && !binding.mod_tag->empty() &&
                       binding.mod_tag->size() <= kModTagBytes &&
                       foundation::is_hex_digest_either_case(binding.registry_digest) && required.size() <= 1;
    return valid ? foundation::Status{} : broken();
  }
  if (binding.registry_digest != explicit_tags::explicit_tag_registry_digest() ||
      binding.tags.empty() || binding.tags.size() > 2 ||
      !std::is_sorted(binding.tags.begin(), binding.tags.end()) ||
      required.size() != binding.tags.size()) {
    return broken();
  }
  for (const std::string& id : required) {
    bool listed = false;
    for (const auto tag : binding.tags) {
      for (const std::string_view tagged : explicit_tags::tag_capability_ids(tag)) {
        if (tagged == id) listed = true;
      }
    }
    if (!listed) return broken();
  }
  for (const auto tag : binding.tags) {
    std::size_t matches = 0;
    for (const std::string_view tagged : explicit_tags::tag_capability_ids(tag)) {
      if (contains(required, tagged)) ++matches;
    }
    if (matches != 1) return broken();
  }
  return {};
}

foundation::Status validate_public_route(const TurnPlan& plan, bool retrieve, bool research) {
  const std::uint16_t v = plan.schema_version;
  const auto mode = plan.public_retrieval_mode;
  const auto count = plan.requested_candidate_count;
  const bool count_in_range = count && *count >= 1 && *count <= 20;
  if (v <= 4) {
    const bool valid = mode == TurnPublicRetrievalMode::none && !count &&
                       plan.output_kind != TurnOutputKind::qualified_selection;
    return valid ? foundation::Status{} : turn_plan_failure(Kind::legacy_public_route_invalid);
  }
  bool valid = false;
  const bool single = mode == TurnPublicRetrievalMode::single_query && retrieve && !research;
  const bool multi =
      mode == TurnPublicRetrievalMode::multi_source_research && research && !retrieve && !count;
  const bool private_route = mode == TurnPublicRetrievalMode::none && !research && !count;
  if (v == 5) {
    switch (plan.output_kind) {
      case TurnOutputKind::research_synthesis:
        valid = multi;
        break;
      case TurnOutputKind::qualified_selection:
        valid = single && count_in_range;
        break;
      default:
        valid = retrieve ? (single && !count) : private_route;
        break;
    }
  } else if (plan.output_kind != TurnOutputKind::research_synthesis &&
             plan.output_kind != TurnOutputKind::qualified_selection) {
    switch (plan.evidence_authority) {
      case TurnEvidenceAuthority::public_bounded:
        valid = single && count_in_range;
        break;
      case TurnEvidenceAuthority::public_research:
        valid = multi;
        break;
      default:
        valid = private_route && !retrieve;
        break;
    }
  }
  return valid ? foundation::Status{} : turn_plan_failure(Kind::public_route_invariant);
}

foundation::Status validate_output(const TurnPlan& plan, bool is_public) {
  const auto& required = plan.required_capability_ids;
  std::size_t office_count = 0;
  for (const std::string& id : required) {
    if (id == kDocxCapability || id == kXlsxCapability) ++office_count;
  }
  if (plan.output_kind == TurnOutputKind::office_deliverable) {
    if (office_count != 1) return turn_plan_failure(Kind::office_compiler_invariant);
    if (plan.requested_filename) {
      if (auto ok = validate_filename(*plan.requested_filename); !ok) return ok;
      const auto binding = office_binding_for_filename(*plan.requested_filename);
      if (!binding) return turn_plan_failure(Kind::unsupported_office_filename);
      if (!contains(required, binding->first) || binding->second != plan.output_schema_id) {
        return turn_plan_failure(Kind::office_filename_invariant);
      }
    }
    const std::string_view contract =
        contains(required, kXlsxCapability) ? kXlsxContract : kDocxContract;
    if (plan.output_schema_id != contract) return turn_plan_failure(Kind::invalid_output_schema);
    return {};
  }
  if (office_count != 0 || plan.requested_filename) {
    return turn_plan_failure(Kind::office_output_invariant);
  }
  if (plan.output_kind == TurnOutputKind::research_synthesis && !is_public) {
    return turn_plan_failure(Kind::research_output_invariant);
  }
  if ((plan.output_kind == TurnOutputKind::native_effect ||
       plan.output_kind == TurnOutputKind::workflow) &&
      required.empty()) {
    return turn_plan_failure(Kind::executable_output_invariant);
  }
  if (plan.output_schema_id != output_schema_for(plan.output_kind)) {
    return turn_plan_failure(Kind::invalid_output_schema);
  }
  return {};
}

foundation::Status validate_evidence(const TurnPlan& plan, bool is_public, bool research) {
  using P = SemanticPostcondition;
  using E = PlanEvidenceRequirement;
  const auto& post = plan.semantic_postconditions;
  const auto& evidence = plan.evidence_requirements;
  const bool legacy = plan.schema_version <= 6;
  if (legacy ? !contains(post, P::required_capabilities_preserved) : !post.empty()) {
    return turn_plan_failure(legacy ? Kind::missing_capability_postcondition
                                    : Kind::invalid_semantic_postconditions);
  }
  if (!plan.required_capability_ids.empty() && !contains(evidence, E::native_receipt)) {
    return turn_plan_failure(Kind::missing_native_evidence_requirement);
  }
  if (is_public && (!contains(evidence, E::public_sources) ||
                    (legacy && !contains(post, P::public_claims_grounded)))) {
    return turn_plan_failure(Kind::missing_public_evidence_requirement);
  }
  if (legacy && research &&
      !(contains(post, P::research_coverage_verified) &&
        contains(post, P::research_source_diversity_verified) &&
        contains(post, P::research_citation_bindings_verified))) {
    return turn_plan_failure(Kind::missing_research_evidence_requirement);
  }
  if (legacy && plan.output_kind == TurnOutputKind::qualified_selection &&
      !(contains(post, P::qualified_result_membership_verified) &&
        contains(post, P::qualified_citation_bindings_verified) &&
        contains(post, P::presented_selection_persisted) &&
        contains(post, P::requested_count_disclosed))) {
    return turn_plan_failure(Kind::missing_qualified_selection_postcondition);
  }
  if (plan.output_kind == TurnOutputKind::office_deliverable &&
      (!contains(evidence, E::verified_office_artifact) ||
       (legacy && !contains(post, P::office_artifact_verified)))) {
    return turn_plan_failure(Kind::missing_office_evidence_requirement);
  }
  return {};
}

}  // namespace

foundation::Status validate_execution_bindings(
    const std::vector<std::string>& required_capability_ids,
    const std::vector<CapabilityExecutionBinding>& bindings) {
  const auto invalid = [] { return turn_plan_failure(Kind::invalid_execution_bindings); };
  if (bindings.size() != required_capability_ids.size()) return invalid();
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const CapabilityExecutionBinding& b = bindings[i];
    if (i > 0) {
      const CapabilityExecutionBinding& a = bindings[i - 1];
      if (!(std::tie(a.capability_id, a.native_executor_id, a.resource_resolver_id) <
            std::tie(b.capability_id, b.native_executor_id, b.resource_resolver_id))) {
        return invalid();
      }
    }
    if (b.capability_id != required_capability_ids[i] || !is_machine_value(b.capability_id) ||
        !is_machine_value(b.native_executor_id) || !is_machine_value(b.resource_resolver_id)) {
      return invalid();
    }
  }
  return {};
}

foundation::Status validate_filename(std::string_view name) {
  const bool valid = foundation::trim_white_space(name).size() == name.size() && !name.empty() &&
                     name.size() <= 255 && name.find('/') == std::string_view::npos &&
                     name.find('\\') == std::string_view::npos && !has_control_character(name);
  return valid ? foundation::Status{} : turn_plan_failure(Kind::invalid_filename);
}

std::optional<std::pair<std::string_view, std::string_view>> office_binding_for_filename(
    std::string_view name) {
  if (name.size() < 5) return std::nullopt;
  std::string extension(name.substr(name.size() - 5));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".xlsx") return std::pair{kXlsxCapability, kXlsxContract};
  if (extension == ".docx") return std::pair{kDocxCapability, kDocxContract};
  return std::nullopt;
}

std::string_view output_schema_for(TurnOutputKind kind) {
  switch (kind) {
    case TurnOutputKind::conversational_prose:
      return "vask.conversational_prose.v1";
    case TurnOutputKind::rendered_structured_text:
      return "vask.rendered_markdown_table.v1";
    case TurnOutputKind::office_deliverable:
      return kDocxContract;
    case TurnOutputKind::native_effect:
      return "vask.native_effect.v1";
    case TurnOutputKind::workflow:
      return "vask.workflow.v1";
    case TurnOutputKind::research_synthesis:
      return "vask.research_synthesis.v1";
    case TurnOutputKind::qualified_selection:
      return "vask.qualified_selection.v1";
  }
  return {};
}

foundation::Status TurnPlan::validate() const {
  const std::uint16_t v = schema_version;
  if (v < 1 || v > 7) return turn_plan_failure(Kind::unsupported_schema);
  if (is_blank(turn_id) || has_control_character(turn_id)) {
    return turn_plan_failure(Kind::invalid_turn_id);
  }
  if (!is_canonical_string_list(required_capability_ids)) {
    return turn_plan_failure(Kind::invalid_capabilities);
  }
  if (explicit_tag_binding) {
    if (auto ok = validate_tag_binding(*this); !ok) return ok;
  }
  if (!is_canonical_string_list(trusted_fact_refs) ||
      (v >= 3 && !std::all_of(trusted_fact_refs.begin(), trusted_fact_refs.end(),
                              [](const std::string& ref) { return is_fact_reference(ref); }))) {
    return turn_plan_failure(Kind::invalid_fact_references);
  }
  if (!strictly_ascending(evidence_requirements)) {
    return turn_plan_failure(Kind::invalid_evidence_requirements);
  }
  if (!strictly_ascending(semantic_postconditions)) {
    return turn_plan_failure(Kind::invalid_semantic_postconditions);
  }
  if (v == 1) {
    if (!execution_bindings.empty() || !provider_availability.empty()) {
      return turn_plan_failure(Kind::legacy_locus_evidence_invalid);
    }
  } else {
    if (auto ok = validate_execution_bindings(required_capability_ids, execution_bindings); !ok) {
      return ok;
    }
    for (const auto& [provider, available] : provider_availability) {
      if (!is_machine_value(provider))
        return turn_plan_failure(Kind::invalid_provider_availability);
    }
    if (!capability_availability.is_empty()) {
      if (auto ok = capability_availability.validate_for(
              required_capability_ids, capability_availability.observed_at_unix_ms);
          !ok) {
        return ok;
      }
    }
    if (position(content_model_target) != position(reasoning_provider_constraint)) {
      return turn_plan_failure(Kind::content_model_target_mismatch);
    }
  }
  if (is_blank(output_schema_id) || output_schema_id.size() > kOutputSchemaBytes ||
      has_control_character(output_schema_id)) {
    return turn_plan_failure(Kind::invalid_output_schema);
  }
  const bool retrieve = contains(required_capability_ids, kRetrieveCapability);
  const bool research = contains(required_capability_ids, kResearchCapability);
  if (auto ok = validate_public_route(*this, retrieve, research); !ok) return ok;
  if (auto ok = validate_output(*this, retrieve || research); !ok) return ok;
  return validate_evidence(*this, retrieve || research, research);
}

foundation::Status TurnPlan::validate_against_decision(const TurnDecision& decision) const {
  if (auto ok = validate(); !ok) return ok;
  if (turn_id != decision.turn_id) return turn_plan_failure(Kind::turn_mismatch);
  for (const ProposedCapability& capability : decision.proposed_capabilities) {
    if (!contains(required_capability_ids, capability.capability_id)) {
      return turn_plan_failure(Kind::required_capability_missing);
    }
  }
  if (decision.reasoning_route == ReasoningRoute::clarify) {
    return turn_plan_failure(Kind::clarification_is_not_accepted);
  }
  if (position(reasoning_provider_constraint) != position(decision.reasoning_route)) {
    return turn_plan_failure(Kind::reasoning_constraint_mismatch);
  }
  return {};
}

foundation::Status TurnPlan::validate_against_snapshot_and_manifest(
    const TurnSnapshot& snapshot, const TurnDecision& decision,
    const CapabilityManifest& manifest) const {
  if (auto ok = validate_against_decision(decision); !ok) return ok;
  if (schema_version <= 2) return {};
  if (turn_id != snapshot.turn_id || provider_availability != snapshot.provider_availability) {
    return turn_plan_failure(Kind::policy_snapshot_mismatch);
  }
  if (content_model_target == ContentModelTarget::active_on_device &&
      snapshot.configured_local_model_ids.empty()) {
    return turn_plan_failure(Kind::on_device_model_unavailable);
  }
  for (const CapabilityExecutionBinding& binding : execution_bindings) {
    const CapabilityDescriptor* descriptor = manifest.get(binding.capability_id);
    if (descriptor == nullptr) {
      return turn_plan_failure(Kind::capability_unavailable, binding.capability_id);
    }
    if (descriptor->native_executor_id != binding.native_executor_id ||
        descriptor->resource_resolver_id != binding.resource_resolver_id) {
      return turn_plan_failure(Kind::execution_binding_mismatch, binding.capability_id);
    }
  }
  return {};
}

}  // namespace vask::routing
