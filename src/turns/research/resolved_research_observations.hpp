// Resolution of a mapping's observation bindings into typed observations: each binding names a
// plan proposition about one candidate and one comparison dimension, and one scalar atom of one
// evidence record; the resolved observation carries that atom whole. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "foundation/record.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {

struct ResolvedResearchObservation {
  std::uint16_t schema_version = 1;
  std::string proposition_id;
  std::string candidate_id;           // the proposition's subject
  std::string dimension_template_id;  // the proposition's dimension
  std::string evidence_id;
  execution::web::observations::ResearchScalarAtom scalar_atom;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedResearchObservation;
    return closed_record("ResolvedResearchObservation",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::proposition_id, "propositionId"),
                         required(&T::candidate_id, "candidateId"),
                         required(&T::dimension_template_id, "dimensionTemplateId"),
                         required(&T::evidence_id, "evidenceId"),
                         required(&T::scalar_atom, "scalarAtom"));
  }
};

using ResolvedResearchObservations =
    std::map<std::string, ResolvedResearchObservation, std::less<>>;  // by proposition id

// The observations of `bindings` over the plan's `propositions` and the policy's `evidence`.
// Errors: "a resolved observation references an unknown proposition", "a resolved observation has
// no candidate subject", "a resolved observation has no dimension template", "a resolved
// observation references an unavailable scalar atom", "a proposition resolves to more than one
// scalar observation".
std::expected<ResolvedResearchObservations, std::string_view> resolve_research_observations(
    std::span<const execution::web::planner::ResearchProposition> propositions,
    const std::map<std::string, ProjectedResearchEvidencePolicy, std::less<>>& evidence,
    std::span<const ResearchObservationBinding> bindings);

}  // namespace vask::turns::runtime
