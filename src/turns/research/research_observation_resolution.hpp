// The scalar observations a research answer rests on, resolved from their bindings against the
// plan's propositions and the policy's evidence records: which candidate and dimension template
// each answers, and the typed atom it reads. Pure; any thread.
#pragma once

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "execution/web/planner/research_plan.hpp"
#include "routing/facts/research_records.hpp"
#include "turns/research/research_evidence_adjudication.hpp"
#include "turns/research/research_semantic_policy.hpp"

namespace vask::turns::runtime {

using ResolvedResearchObservation = routing::facts::TrustedResolvedResearchObservation;

// The observation of each binding, keyed by proposition id. Errors: "a resolved observation
// references an unknown proposition", "a resolved observation has no candidate subject", "a
// resolved observation has no dimension template", "a resolved observation references an
// unavailable scalar atom", "a proposition resolves to more than one scalar observation".
std::expected<std::map<std::string, ResolvedResearchObservation, std::less<>>, std::string_view>
resolve_research_observations(
    std::span<const execution::web::planner::ResearchProposition> propositions,
    const std::map<std::string, ProjectedResearchEvidencePolicy, std::less<>>& evidence,
    std::span<const ResearchObservationBinding> bindings);

}  // namespace vask::turns::runtime
