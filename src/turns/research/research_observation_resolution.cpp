#include "turns/research/research_observation_resolution.hpp"

#include <algorithm>

namespace vask::turns::runtime {

std::expected<std::map<std::string, ResolvedResearchObservation, std::less<>>, std::string_view>
resolve_research_observations(
    std::span<const execution::web::planner::ResearchProposition> propositions,
    const std::map<std::string, ProjectedResearchEvidencePolicy, std::less<>>& evidence,
    std::span<const ResearchObservationBinding> bindings) {
  std::map<std::string, ResolvedResearchObservation, std::less<>> resolved;
  for (const ResearchObservationBinding& binding : bindings) {
    const auto proposition =
        std::ranges::find(propositions, binding.proposition_id,
                          &execution::web::planner::ResearchProposition::proposition_id);
    if (proposition == propositions.end()) {
      return std::unexpected("a resolved observation references an unknown proposition");
    }
    if (!proposition->subject_id) {
      return std::unexpected("a resolved observation has no candidate subject");
    }
    if (!proposition->dimension_id) {
      return std::unexpected("a resolved observation has no dimension template");
    }
    const auto record = evidence.find(binding.evidence_id);
    if (record == evidence.end()) {
      return std::unexpected("a resolved observation references an unavailable scalar atom");
    }
    const auto atom = record->second.scalar_atoms.find(binding.scalar_atom_id);
    if (atom == record->second.scalar_atoms.end()) {
      return std::unexpected("a resolved observation references an unavailable scalar atom");
    }
    ResolvedResearchObservation observation;
    observation.schema_version = 1;
    observation.proposition_id = binding.proposition_id;
    observation.candidate_id = *proposition->subject_id;
    observation.dimension_template_id = *proposition->dimension_id;
    observation.scalar_atom = atom->second;
    if (!resolved.emplace(binding.proposition_id, std::move(observation)).second) {
      return std::unexpected("a proposition resolves to more than one scalar observation");
    }
  }
  return resolved;
}

}  // namespace vask::turns::runtime
