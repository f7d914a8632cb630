// The turn plan: what one chat turn will do once routing has decided (output kind and contract,
// required capabilities and how each is executed, evidence it must carry, the policy in force,
// the public retrieval route, a requested Office file name and the explicit-tag binding). Plans
// are stored, so contract versions 1 to 7 are read, validated under their own version's rules and
// digested under their own version's projection; new plans are version 7.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/capability_availability.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/turn_plan_error.hpp"

namespace vask::routing {

enum class TurnOutputKind {
  conversational_prose, rendered_structured_text, office_deliverable, native_effect, workflow,
  research_synthesis, qualified_selection
};

constexpr auto enum_texts(TurnOutputKind) {
  using enum TurnOutputKind;
  return std::to_array<foundation::EnumText<TurnOutputKind>>(
      {{conversational_prose, "conversational_prose"},
       {rendered_structured_text, "rendered_structured_text"},
       {office_deliverable, "office_deliverable"},
       {native_effect, "native_effect"},
       {workflow, "workflow"},
       {research_synthesis, "research_synthesis"},
       {qualified_selection, "qualified_selection"}});
}

enum class TurnEvidenceAuthority {
  current_request, trusted_turn_state, private_project, public_bounded, public_research
};

constexpr auto enum_texts(TurnEvidenceAuthority) {
  using enum TurnEvidenceAuthority;
  return std::to_array<foundation::EnumText<TurnEvidenceAuthority>>(
      {{current_request, "current_request"},
       {trusted_turn_state, "trusted_turn_state"},
       {private_project, "private_project"},
       {public_bounded, "public_bounded"},
       {public_research, "public_research"}});
}

// Position for position these correspond to ReasoningRoute local, cloud and deterministic.
enum class ReasoningProviderConstraint { on_device, configured_cloud, deterministic_native };

constexpr auto enum_texts(ReasoningProviderConstraint) {
  using enum ReasoningProviderConstraint;
  return std::to_array<foundation::EnumText<ReasoningProviderConstraint>>(
      {{on_device, "on_device"},
       {configured_cloud, "configured_cloud"},
       {deterministic_native, "deterministic_native"}});
}

enum class ContentModelTarget { active_on_device, configured_cloud, deterministic_native };

constexpr auto enum_texts(ContentModelTarget) {
  using enum ContentModelTarget;
  return std::to_array<foundation::EnumText<ContentModelTarget>>(
      {{active_on_device, "active_on_device"},
       {configured_cloud, "configured_cloud"},
       {deterministic_native, "deterministic_native"}});
}

enum class TurnNetworkPolicy { available, blocked_air_gap, unavailable };

constexpr auto enum_texts(TurnNetworkPolicy) {
  using enum TurnNetworkPolicy;
  return std::to_array<foundation::EnumText<TurnNetworkPolicy>>(
      {{available, "available"},
       {blocked_air_gap, "blocked_air_gap"},
       {unavailable, "unavailable"}});
}

enum class TurnPublicRetrievalMode { none, single_query, multi_source_research };

constexpr auto enum_texts(TurnPublicRetrievalMode) {
  using enum TurnPublicRetrievalMode;
  return std::to_array<foundation::EnumText<TurnPublicRetrievalMode>>(
      {{none, "none"},
       {single_query, "single_query"},
       {multi_source_research, "multi_source_research"}});
}

enum class PlanEvidenceRequirement {
  content_model_receipt, native_receipt, public_sources, verified_office_artifact
};

constexpr auto enum_texts(PlanEvidenceRequirement) {
  using enum PlanEvidenceRequirement;
  return std::to_array<foundation::EnumText<PlanEvidenceRequirement>>(
      {{content_model_receipt, "content_model_receipt"},
       {native_receipt, "native_receipt"},
       {public_sources, "public_sources"},
       {verified_office_artifact, "verified_office_artifact"}});
}

enum class SemanticPostcondition {
  required_capabilities_preserved, model_authored_final_response, exact_filename_bound,
  office_artifact_verified, public_claims_grounded, research_coverage_verified,
  research_source_diversity_verified, research_citation_bindings_verified,
  qualified_result_membership_verified, qualified_citation_bindings_verified,
  presented_selection_persisted, requested_count_disclosed
};

constexpr auto enum_texts(SemanticPostcondition) {
  using enum SemanticPostcondition;
  return std::to_array<foundation::EnumText<SemanticPostcondition>>(
      {{required_capabilities_preserved, "required_capabilities_preserved"},
       {model_authored_final_response, "model_authored_final_response"},
       {exact_filename_bound, "exact_filename_bound"},
       {office_artifact_verified, "office_artifact_verified"},
       {public_claims_grounded, "public_claims_grounded"},
       {research_coverage_verified, "research_coverage_verified"},
       {research_source_diversity_verified, "research_source_diversity_verified"},
       {research_citation_bindings_verified, "research_citation_bindings_verified"},
       {qualified_result_membership_verified, "qualified_result_membership_verified"},
       {qualified_citation_bindings_verified, "qualified_citation_bindings_verified"},
       {presented_selection_persisted, "presented_selection_persisted"},
       {requested_count_disclosed, "requested_count_disclosed"}});
}

enum class ExecutionLocus { trusted_local_broker };

constexpr auto enum_texts(ExecutionLocus) {
  return std::to_array<foundation::EnumText<ExecutionLocus>>(
      {{ExecutionLocus::trusted_local_broker, "trusted_local_broker"}});
}

// A required capability bound to the executor and resolver named by its descriptor.
struct CapabilityExecutionBinding {
  std::string capability_id;
  ExecutionLocus execution_locus = ExecutionLocus::trusted_local_broker;
  std::string native_executor_id;
  std::string resource_resolver_id;

  friend bool operator==(const CapabilityExecutionBinding&,
                         const CapabilityExecutionBinding&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CapabilityExecutionBinding;
    return closed_record("CapabilityExecutionBinding",
                         required(&T::capability_id, "capabilityId"),
                         required(&T::execution_locus, "executionLocus"),
                         required(&T::native_executor_id, "nativeExecutorId"),
                         required(&T::resource_resolver_id, "resourceResolverId"));
  }
};

struct TurnPlan {
  std::uint16_t schema_version = 7;
  std::string turn_id;
  TurnOutputKind output_kind = TurnOutputKind::conversational_prose;
  TurnEvidenceAuthority evidence_authority = TurnEvidenceAuthority::current_request;
  std::vector<std::string> required_capability_ids;
  ReasoningProviderConstraint reasoning_provider_constraint =
      ReasoningProviderConstraint::on_device;
  ContentModelTarget content_model_target = ContentModelTarget::active_on_device;
  std::vector<CapabilityExecutionBinding> execution_bindings;
  TurnNetworkPolicy network_policy = TurnNetworkPolicy::available;
  std::map<std::string, bool> provider_availability;
  CapabilityAvailabilitySnapshot capability_availability;  // empty until bound
  std::optional<std::string> requested_filename;
  std::string output_schema_id;
  std::vector<std::string> trusted_fact_refs;
  std::vector<PlanEvidenceRequirement> evidence_requirements;
  std::vector<SemanticPostcondition> semantic_postconditions;
  TurnPublicRetrievalMode public_retrieval_mode = TurnPublicRetrievalMode::none;
  std::optional<std::uint16_t> requested_candidate_count;
  std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding;

  friend bool operator==(const TurnPlan&, const TurnPlan&) = default;

  // The members other than the two maps, which the plan's own reader and writer handle.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnPlan;
    return closed_record(
        "TurnPlan", required(&T::schema_version, "schemaVersion"), required(&T::turn_id, "turnId"),
        required(&T::output_kind, "outputKind"),
        defaulted(&T::evidence_authority, "evidenceAuthority"),
        required(&T::required_capability_ids, "requiredCapabilityIds"),
        required(&T::reasoning_provider_constraint, "reasoningProviderConstraint"),
        defaulted(&T::content_model_target, "contentModelTarget"),
        defaulted(&T::execution_bindings, "executionBindings"),
        defaulted(&T::network_policy, "networkPolicy"),
        optional(&T::requested_filename, "requestedFilename"),
        required(&T::output_schema_id, "outputSchemaId"),
        required(&T::trusted_fact_refs, "trustedFactRefs"),
        required(&T::evidence_requirements, "evidenceRequirements"),
        required(&T::semantic_postconditions, "semanticPostconditions"),
        defaulted(&T::public_retrieval_mode, "publicRetrievalMode"),
        optional(&T::requested_candidate_count, "requestedCandidateCount"),
        optional(&T::explicit_tag_binding, "explicitTagBinding").omit_when_absent());
  }

  // The plan by itself, under its own version's rules; the first broken rule is returned.
  foundation::Status validate() const;
  // validate, then the plan against the accepted decision (turn, capabilities, route).
  foundation::Status validate_against_decision(const TurnDecision& decision) const;
  // validate_against_decision, then (from version 3) against the snapshot's policy, the
  // configured local models and the manifest's executors and resolvers.
  foundation::Status validate_against_snapshot_and_manifest(
      const TurnSnapshot& snapshot, const TurnDecision& decision,
      const CapabilityManifest& manifest) const;

  // Checks `snapshot` against the required capabilities (shape and coverage only), binds it and
  // re-validates. On failure the plan is gone.
  static foundation::Result<TurnPlan> bind_capability_availability(
      TurnPlan plan, CapabilityAvailabilitySnapshot snapshot);

  // validate, then SHA-256 of the compact text of this version's projection.
  foundation::Result<std::string> digest() const;
};

// The plan as a JSON object: keys in order, `capabilityAvailability` only when bound and
// `explicitTagBinding` only when present, absent optionals as null, maps with ascending keys.
foundation::Json turn_plan_json(const TurnPlan& plan);

// The compact text of turn_plan_json; what the version-7 digest hashes.
std::string turn_plan_text(const TurnPlan& plan);

// Reads a plan from a JSON object: unknown and repeated keys refused, missing defaulted keys
// take their defaults. Enforces none of the plan's invariants. Errors: json_record_invalid.
foundation::Result<TurnPlan> read_turn_plan(const foundation::Json& json);

// null gives no plan; any other value is read with read_turn_plan.
foundation::Result<std::optional<TurnPlan>> read_optional_turn_plan(const foundation::Json& json);

// Required capabilities and bindings agree one by one, ascending, with machine-value names.
foundation::Status validate_execution_bindings(
    const std::vector<std::string>& required_capability_ids,
    const std::vector<CapabilityExecutionBinding>& bindings);

// Not padded with white space, 1 to 255 bytes, no slash or backslash, no control character.
foundation::Status validate_filename(std::string_view name);

// The Office export capability and output contract a ".xlsx" or ".docx" name selects (extension
// compared without regard to ASCII case); nothing for any other name.
std::optional<std::pair<std::string_view, std::string_view>> office_binding_for_filename(
    std::string_view name);

// The output contract identifier of an output kind (Office output: the Word contract).
std::string_view output_schema_for(TurnOutputKind kind);

// The per-turn choices handed to build_turn_plan.
struct TurnPlanInputs {
  std::vector<std::string> trusted_fact_refs;  // any order, duplicates allowed
  std::optional<std::string> requested_filename;
  std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding;
  std::optional<std::uint16_t> requested_candidate_count;
  TurnPublicRetrievalMode public_retrieval_mode = TurnPublicRetrievalMode::none;
  TurnEvidenceAuthority evidence_authority = TurnEvidenceAuthority::current_request;
  std::optional<TurnOutputKind> requested_output_kind;
};

// Turns an accepted decision into a version-7 plan (capabilities, bindings, output kind and
// contract, evidence, policy) and checks it against the snapshot, the decision and the manifest.
foundation::Result<TurnPlan> build_turn_plan(const TurnSnapshot& snapshot,
                                             const TurnDecision& decision, TurnPlanInputs inputs,
                                             std::vector<std::string> further_capability_ids,
                                             const CapabilityManifest& manifest,
                                             TurnNetworkPolicy network_policy);

// The one Office file name ("name.docx" or "name.xlsx") the user typed in `prompt`, nothing when
// there is none; two or more distinct names fail with multiple_office_filenames.
foundation::Result<std::optional<std::string>> exact_requested_office_filename(
    std::string_view prompt);

}  // namespace vask::routing
