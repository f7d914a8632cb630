#include "turns/evidence/research_fact_records.hpp"

#include <utility>

namespace vask::turns::evidence {

routing::facts::TrustedResearchProposition trusted_research_proposition(
    const std::string& plan_id, const execution::web::planner::ResearchProposition& view) {
  routing::facts::TrustedResearchProposition proposition;
  proposition.plan_id = plan_id;
  proposition.proposition_id = view.proposition_id;
  proposition.claim = view.claim;
  proposition.is_required = view.required;
  proposition.freshness_as_of_date = view.freshness.as_of_date;
  proposition.freshness_maximum_age_days = view.freshness.maximum_age_days;
  proposition.geography = view.geography;
  proposition.timeframe = view.timeframe;
  proposition.minimum_independent_domains = view.source_requirement.minimum_independent_domains;
  proposition.minimum_evidence_records = view.source_requirement.minimum_evidence_records;
  proposition.trusted_fact_refs = view.trusted_fact_refs;
  proposition.subject_id = view.subject_id;
  proposition.dimension_id = view.dimension_id;
  return proposition;
}

routing::facts::TrustedResearchObservation trusted_research_observation(
    const std::string& plan_id, std::vector<std::string> proposition_ids,
    const execution::web::planner::ResearchEvidenceRecord& evidence,
    const execution::web::planner::ResearchCitation& citation,
    std::vector<routing::facts::TrustedResolvedResearchObservation> resolved) {
  routing::facts::TrustedResearchObservation observation;
  observation.plan_id = plan_id;
  observation.proposition_ids = std::move(proposition_ids);
  observation.query_id = evidence.query_id;
  observation.evidence_id = evidence.evidence_id;
  observation.observed_text = evidence.source.text;
  observation.source_timestamp = evidence.source.source_timestamp;
  observation.retrieved_at_unix_ms = evidence.source.retrieved_at_unix_ms;
  observation.citation_label = citation.title;
  observation.citation_url = citation.canonical_url;
  observation.canonical_origin = citation.canonical_origin;
  observation.text_digest = citation.text_digest;
  observation.resolved_observations = std::move(resolved);
  return observation;
}

}  // namespace vask::turns::evidence
