// The research semantic evidence mapping: which evidence record supports which proposition, which
// scalar atom answers each supported scalar proposition, and which propositions are supported.
// It is read, checked against the research semantic policy and written in its canonical form,
// which every later holder of the turn's accepted mapping compares against. A stored mapping can
// also be checked without a policy. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/research/research_semantic_policy.hpp"
#include "turns/selection/research_evidence_views.hpp"

namespace vask::turns::runtime {

using selection::ResearchSemanticEvidenceBinding;

// The primary scalar observation of one supported scalar proposition.
struct ResearchObservationBinding {
  std::string proposition_id;
  std::string evidence_id;
  std::string scalar_atom_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchObservationBinding;
    return closed_record("ResearchObservationBinding",
                         required(&T::proposition_id, "propositionId"),
                         required(&T::evidence_id, "evidenceId"),
                         required(&T::scalar_atom_id, "scalarAtomId"));
  }
};

inline constexpr std::uint16_t kResearchEvidenceMappingSchemaVersion = 3;

struct ResearchEvidenceAdjudicationOutput {
  std::uint16_t schema_version = 0;
  std::vector<ResearchSemanticEvidenceBinding> evidence_bindings;
  std::vector<ResearchObservationBinding> observation_bindings;
  std::vector<std::string> supported_proposition_ids;
  std::vector<std::string> unsupported_proposition_ids;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchEvidenceAdjudicationOutput;
    return closed_record("ResearchSemanticEvidenceMapping",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::evidence_bindings, "evidenceBindings"),
                         required(&T::observation_bindings, "observationBindings"),
                         required(&T::supported_proposition_ids, "supportedPropositionIds"),
                         required(&T::unsupported_proposition_ids, "unsupportedPropositionIds"));
  }
};

struct ValidatedResearchEvidenceAdjudication {
  std::vector<std::string> unsupported_required_propositions;  // in policy order
  foundation::Json canonical_mapping;
};

struct ValidatedSupportedResearchBindings {
  std::map<std::string, TextSet, std::less<>> supported_propositions_by_evidence;
  TextSet classified_propositions;
};

// Errors: "the adjudicated research evidence mapping is invalid" when `mapping` does not read;
// "the adjudicated research evidence mapping schema is unsupported" for another version.
std::expected<ResearchEvidenceAdjudicationOutput, std::string_view>
research_adjudication_output_from_mapping(const foundation::Json& mapping);

// The canonical form: bindings without excerpt or claim, everything in its given order.
foundation::Json canonical_research_evidence_mapping(const ResearchEvidenceAdjudicationOutput& output);

// Checks `output` against `policy`: classification, bindings, observations and each
// proposition's thresholds. Errors: the fixed sentence of the first check that fails.
std::expected<ValidatedResearchEvidenceAdjudication, std::string_view>
validate_research_evidence_adjudication_output(const ResearchEvidenceAdjudicationOutput& output,
                                               const ProjectedResearchSemanticPolicy& policy);

struct CheckedResearchEvidenceMapping {
  ProjectedResearchSemanticPolicy policy;
  ResearchEvidenceAdjudicationOutput output;
};

// The policy of `projection` with `mapping` read and checked against it. Errors: the policy's and
// the validation's sentences, or `noncanonical` when `mapping` is not its own canonical form (as a
// JSON value).
std::expected<CheckedResearchEvidenceMapping, std::string_view> checked_research_evidence_mapping(
    const foundation::Json& projection, const foundation::Json& mapping,
    std::string_view noncanonical);

// Reads and checks a stored mapping without a policy. Errors: its fixed sentences (for example
// "a supported research proposition has no semantic evidence binding").
std::expected<ValidatedSupportedResearchBindings, std::string_view>
validated_supported_research_bindings(const foundation::Json& mapping);

}  // namespace vask::turns::runtime
