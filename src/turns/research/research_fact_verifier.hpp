// The trusted facts of a completed research turn: each supported proposition of its research
// result, and each piece of covered evidence the accepted mapping binds, stated with its citation
// and any scalar observation resolved from it. The result, the mapping, the projection the model
// read and the turn's persisted public sources must all agree, or the turn fails.
#pragma once

#include "turns/answers/completed_turn_facts.hpp"

namespace vask::turns::runtime {

class ResearchEvidenceFactVerifier final : public answers::ResearchFactVerifier {
 public:
  // Errors at "trusted_fact_persistence": "turn_trusted_research_mapping_invalid",
  // "turn_trusted_research_result_missing", "turn_trusted_research_result_invalid",
  // "turn_trusted_research_projection_invalid", "turn_trusted_research_observation_invalid",
  // "turn_trusted_research_citation_missing", "turn_trusted_research_source_missing",
  // "turn_trusted_fact_invalid" from a fact constructor; "turn_pipeline_unavailable" for a
  // verified comparison, whose ranked candidates need the candidate matrix.
  std::expected<answers::ResearchTurnFacts, ChatTurnError> research_facts(
      std::string_view turn_id, const execution::receipts::NativeReceipt& research_receipt,
      const foundation::Json& research_mapping,
      std::span<const execution::web::retrieval::PublicSourceEvidence> public_sources)
      const override;
};

}  // namespace vask::turns::runtime
