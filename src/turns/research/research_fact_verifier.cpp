#include "turns/research/research_fact_verifier.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "execution/web/planner/research_execution_output.hpp"
#include "foundation/record.hpp"
#include "turns/answers/context_segments.hpp"
#include "turns/answers/tool_result_projection.hpp"
#include "turns/evidence/research_fact_records.hpp"
#include "turns/research/product_evidence_projections.hpp"
#include "turns/research/research_evidence_adjudication.hpp"
#include "turns/research/research_semantic_policy.hpp"
#include "turns/research/resolved_research_observations.hpp"

namespace vask::turns::runtime {
namespace {

using answers::ResearchTurnFacts;
using execution::web::planner::ResearchExecutionOutput;
using execution::web::planner::ResearchSelectionMode;
using routing::facts::TrustedFact;

constexpr std::string_view kStage = "trusted_fact_persistence";
// The pipeline's code for a part of the turn this build does not run.
constexpr std::string_view kUnavailable = "turn_pipeline_unavailable";

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view turn_id,
                                    std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, kStage, turn_id, message));
}

std::unexpected<ChatTurnError> mapping_invalid(std::string_view turn_id, std::string_view message) {
  return fail("turn_trusted_research_mapping_invalid", turn_id, message);
}

bool covered(const ResearchExecutionOutput& output, const std::string& evidence_id) {
  return std::ranges::any_of(output.coverage, [&](const auto& coverage) {
    return std::ranges::find(coverage.evidence_ids, evidence_id) != coverage.evidence_ids.end();
  });
}

}  // namespace

std::expected<ResearchTurnFacts, ChatTurnError> ResearchEvidenceFactVerifier::research_facts(
    std::string_view turn_id, const execution::receipts::NativeReceipt& receipt,
    const foundation::Json& mapping,
    std::span<const execution::web::retrieval::PublicSourceEvidence> public_sources) const {
  auto bindings = validated_supported_research_bindings(mapping);
  if (!bindings) return mapping_invalid(turn_id, bindings.error());
  auto pending = std::move(bindings->supported_propositions_by_evidence);
  TextSet supported;
  for (const auto& [evidence_id, ids] : pending) supported.insert(ids.begin(), ids.end());

  if (!receipt.native_result) {
    return fail("turn_trusted_research_result_missing", turn_id,
                "a successful public research receipt has no native result");
  }
  auto output = foundation::read_json_value<ResearchExecutionOutput>(*receipt.native_result);
  if (!output) return fail("turn_trusted_research_result_invalid", turn_id, output.error().message);

  ResearchTurnFacts facts;
  TextSet proposed;
  std::vector<std::string> listed;  // the research list's propositions, in its order
  for (const auto& proposition : output->propositions) {
    if (!supported.contains(proposition.proposition_id) ||
        !proposed.insert(proposition.proposition_id).second) {
      continue;
    }
    auto fact = TrustedFact::verified_research_proposition(
        turn_id, receipt.receipt_id, *receipt.native_result,
        evidence::trusted_research_proposition(output->plan_id, proposition));
    if (!fact) return std::unexpected(answers::trusted_fact_error(fact.error(), turn_id));
    facts.research_list.push_back(std::move(*fact));
    listed.push_back(proposition.proposition_id);
  }

  auto adjudication = research_adjudication_output_from_mapping(mapping);
  if (!adjudication) return mapping_invalid(turn_id, adjudication.error());
  const ProductEvidenceProjections projections;
  const foundation::Json projection = answers::project_tool_result_for_content_model_with_context(
      "web.public.research", *receipt.native_result, projections);
  auto policy = projected_research_semantic_policy(projection);
  if (!policy) return fail("turn_trusted_research_projection_invalid", turn_id, policy.error());
  auto resolved = resolve_research_observations(output->propositions, policy->evidence,
                                                adjudication->observation_bindings);
  if (!resolved) {
    return fail("turn_trusted_research_observation_invalid", turn_id, resolved.error());
  }
  std::map<std::string, std::vector<routing::facts::TrustedResolvedResearchObservation>,
           std::less<>>
      by_evidence;
  for (const auto& binding : adjudication->observation_bindings) {
    auto found = resolved->find(binding.proposition_id);
    if (found == resolved->end()) continue;
    ResolvedResearchObservation& observation = found->second;
    by_evidence[binding.evidence_id].push_back(
        {observation.schema_version, std::move(observation.proposition_id),
         std::move(observation.candidate_id), std::move(observation.dimension_template_id),
         std::move(observation.scalar_atom)});
    resolved->erase(found);
  }

  if (output->selection_mode == ResearchSelectionMode::verified_comparison_v1) {
    return fail(kUnavailable, turn_id,
                "the candidate evidence matrix of a verified comparison is unavailable");
  }

  std::vector<TrustedFact> observations;
  std::vector<TextSet> observed_propositions;
  for (const auto& entry : output->evidence) {
    if (!covered(*output, entry.evidence_id)) continue;
    const auto mapped = pending.find(entry.evidence_id);
    if (mapped == pending.end()) continue;
    const TextSet proposition_ids = std::move(mapped->second);
    pending.erase(mapped);
    for (const std::string& id : proposition_ids) {
      if (std::ranges::find(entry.proposition_ids, id) == entry.proposition_ids.end()) {
        return mapping_invalid(turn_id,
                               "a semantic evidence mapping exceeds the native proposition binding");
      }
    }
    const auto citation = std::ranges::find(
        output->citations, entry.evidence_id,
        &execution::web::planner::ResearchCitation::evidence_id);
    if (citation == output->citations.end()) {
      return fail("turn_trusted_research_citation_missing", turn_id,
                  "verified research evidence has no bound citation");
    }
    if (std::ranges::find(public_sources, entry.source) == public_sources.end()) {
      return fail("turn_trusted_research_source_missing", turn_id,
                  "verified research evidence is absent from the persisted public sources");
    }
    std::vector<routing::facts::TrustedResolvedResearchObservation> entry_observations;
    if (auto grouped = by_evidence.find(entry.evidence_id); grouped != by_evidence.end()) {
      entry_observations = std::move(grouped->second);
      by_evidence.erase(grouped);
    }
    auto fact = TrustedFact::verified_research_observation(
        turn_id, evidence::trusted_research_observation(
                     output->plan_id, {proposition_ids.begin(), proposition_ids.end()}, entry,
                     *citation, std::move(entry_observations)));
    if (!fact) return std::unexpected(answers::trusted_fact_error(fact.error(), turn_id));
    observations.push_back(std::move(*fact));
    observed_propositions.push_back(proposition_ids);
  }

  if (!by_evidence.empty()) {
    return fail("turn_trusted_research_observation_invalid", turn_id,
                "a resolved scalar observation is outside persisted canonical evidence");
  }
  if (!pending.empty()) {
    return mapping_invalid(turn_id,
                           "a semantic evidence mapping references evidence outside verified "
                           "native coverage");
  }
  for (const std::string& id : supported) {
    if (!proposed.contains(id) || !bindings->classified_propositions.contains(id)) {
      return mapping_invalid(turn_id,
                             "a semantic evidence mapping references an unknown research "
                             "proposition");
    }
  }

  // Observations supporting a listed proposition come first, in the order of the list.
  std::vector<bool> placed(observations.size(), false);
  for (const std::string& id : listed) {
    for (std::size_t i = 0; i < observations.size(); ++i) {
      if (!placed[i] && observed_propositions[i].contains(id)) {
        placed[i] = true;
        facts.observations.push_back(observations[i]);
      }
    }
  }
  facts.referenced_observation_count = facts.observations.size();
  for (std::size_t i = 0; i < observations.size(); ++i) {
    if (!placed[i]) facts.observations.push_back(std::move(observations[i]));
  }
  return facts;
}

}  // namespace vask::turns::runtime
