#include "turns/research/resolved_research_observations.hpp"

#include <algorithm>

namespace vask::turns::runtime {

std::expected<ResolvedResearchObservations, std::string_view> resolve_research_observations(
    std::span<const execution::web::planner::ResearchProposition> propositions,
    const std::map<std::string, ProjectedResearchEvidencePolicy, std::less<>>& evidence,
    std::span<const ResearchObservationBinding> bindings) {
  using Refusal = std::unexpected<std::string_view>;
  ResolvedResearchObservations resolved;
  for (const ResearchObservationBinding& binding : bindings) {
    const auto proposition = std::ranges::find(
        propositions, binding.proposition_id,
        &execution::web::planner::ResearchProposition::proposition_id);
    if (proposition == propositions.end()) {
      return Refusal("a resolved observation references an unknown proposition");
    }
    if (!proposition->subject_id) return Refusal("a resolved observation has no candidate subject");
    if (!proposition->dimension_id) {
      return Refusal("a resolved observation has no dimension template");
    }
    constexpr std::string_view kUnavailable =
        "a resolved observation references an unavailable scalar atom";
    const auto record = evidence.find(binding.evidence_id);
    if (record == evidence.end()) return Refusal(kUnavailable);
    const auto atom = record->second.scalar_atoms.find(binding.scalar_atom_id);
    if (atom == record->second.scalar_atoms.end()) return Refusal(kUnavailable);
    ResolvedResearchObservation observation{1,
                                            binding.proposition_id,
                                            *proposition->subject_id,
                                            *proposition->dimension_id,
                                            binding.evidence_id,
                                            atom->second};
    if (!resolved.emplace(binding.proposition_id, std::move(observation)).second) {
      return Refusal("a proposition resolves to more than one scalar observation");
    }
  }
  return resolved;
}

}  // namespace vask::turns::runtime
