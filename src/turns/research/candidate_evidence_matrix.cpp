#include "turns/research/candidate_evidence_matrix.hpp"

#include <algorithm>
#include <map>

#include "execution/web/observations/normalized_decimal.hpp"
#include "turns/research/internal/json_members.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::observations::ResearchScalarSyntax;
using execution::web::observations::compare_normalized_decimals;
using execution::web::planner::ResearchComparisonPolicy;
using execution::web::planner::ResearchObligationKind;
using execution::web::planner::ResearchPlan;
using execution::web::planner::ResearchProposition;
using execution::web::planner::ResearchRankingDirection;
using foundation::Json;
using Refusal = std::unexpected<std::string_view>;

bool is_dimension_template(const ResearchProposition& proposition) {
  using enum ResearchObligationKind;
  const auto kind = proposition.obligation_kind;
  return proposition.required && !proposition.subject_id && !proposition.dimension_id &&
         kind != entity && kind != comparison && kind != ordering;
}

// Appends `text` unless it is already there.
void add_distinct(std::vector<std::string>& list, const std::string& text) {
  if (std::ranges::find(list, text) == list.end()) list.push_back(text);
}

bool from_ranking_provider(const ResolvedResearchObservation& observation,
                           const ResearchComparisonPolicy& policy) {
  const auto& provider = observation.scalar_atom.provider;
  return provider && provider->provider_id == policy.provider_id;
}

bool is_positive_integer(std::string_view text) {
  return !text.empty() && text != "0" && std::ranges::all_of(text, [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The resolved observation of the first cell of `dimension`, if any.
const std::optional<ResolvedResearchObservation>* observation_of(
    const std::vector<CandidateEvidenceCell>& cells, std::string_view dimension) {
  const auto cell = std::ranges::find(cells, dimension, &CandidateEvidenceCell::dimension_id);
  return cell == cells.end() ? nullptr : &cell->resolved_observation;
}

// Whether `a` ranks before `b`: the better ranking value, then the larger sample count (a row
// with one before a row without), then the smaller candidate id.
bool ranks_before(const CandidateEvidenceRow& a, const CandidateEvidenceRow& b,
                  ResearchRankingDirection direction) {
  const auto values = compare_normalized_decimals(a.ranking_observation->scalar_atom.value.text(),
                                                  b.ranking_observation->scalar_atom.value.text());
  if (values != 0) {
    return direction == ResearchRankingDirection::higher_is_better ? values > 0 : values < 0;
  }
  const auto& a_count = a.sample_count_observation;
  const auto& b_count = b.sample_count_observation;
  if (a_count.has_value() != b_count.has_value()) return a_count.has_value();
  if (a_count) {
    const auto counts = compare_normalized_decimals(a_count->scalar_atom.value.text(),
                                                    b_count->scalar_atom.value.text());
    if (counts != 0) return counts > 0;
  }
  return a.candidate_id < b.candidate_id;
}

}  // namespace

std::expected<std::optional<CandidateEvidenceMatrix>, std::string_view>
build_candidate_evidence_matrix(const ResearchPlan& plan, const Json& projection,
                                const Json& mapping, const foundation::Clock& clock) {
  if (plan.candidates.empty()) return std::nullopt;
  if (!plan.validate_internal(true, clock)) return Refusal("the candidate evidence plan is invalid");
  if (!plan.comparison_policy) return Refusal("candidate ranking has no frozen comparison policy");
  const ResearchComparisonPolicy& comparison = *plan.comparison_policy;

  const auto checked = checked_research_evidence_mapping(
      projection, mapping, "the candidate evidence mapping is not canonical");
  if (!checked) return Refusal(checked.error());
  const auto* policy = &checked->policy;
  const auto* output = &checked->output;
  const TextSet supported(output->supported_proposition_ids.begin(),
                          output->supported_proposition_ids.end());
  std::map<std::string, TextSet, std::less<>> supported_evidence;  // by proposition
  for (const auto& binding : output->evidence_bindings) {
    for (const std::string& proposition : binding.proposition_ids) {
      if (supported.contains(proposition)) {
        supported_evidence[proposition].insert(binding.evidence_id);
      }
    }
  }
  const auto observations =
      resolve_research_observations(plan.propositions, policy->evidence, output->observation_bindings);
  if (!observations) return Refusal(observations.error());

  const Json* citations = internal::array_member(projection, "citations");
  if (citations == nullptr) return Refusal("the candidate evidence citations are unavailable");
  std::map<std::string, const Json*, std::less<>> citation_by_id;
  for (const Json& citation : *citations) {
    if (const std::string* id = internal::string_member(citation, "evidenceId")) {
      citation_by_id.emplace(*id, &citation);
    }
  }
  std::vector<const ResearchProposition*> templates;
  for (const ResearchProposition& proposition : plan.propositions) {
    if (is_dimension_template(proposition)) templates.push_back(&proposition);
  }
  if (templates.empty()) return Refusal("candidate ranking has no frozen dimension templates");

  CandidateEvidenceMatrix matrix;
  matrix.requested_candidate_count =
      plan.requested_candidate_count.value_or(static_cast<std::uint8_t>(plan.candidates.size()));
  matrix.ranking_provider = comparison.provider_id;
  if (comparison.scale) matrix.ranking_scale = comparison.scale->text();
  matrix.ranking_unit = comparison.unit;

  for (const auto& candidate : plan.candidates) {
    CandidateEvidenceRow row{candidate.candidate_id, candidate.name, candidate.location};
    for (const ResearchProposition* dimension : templates) {
      const auto proposition = std::ranges::find_if(plan.propositions, [&](const auto& p) {
        return p.required && p.subject_id == candidate.candidate_id &&
               p.dimension_id == dimension->proposition_id;
      });
      if (proposition == plan.propositions.end()) {
        return Refusal("the candidate dimension matrix is incomplete");
      }
      CandidateEvidenceCell cell;
      cell.proposition_id = proposition->proposition_id;
      cell.dimension_id = dimension->proposition_id;
      if (const auto bound = supported_evidence.find(cell.proposition_id);
          bound != supported_evidence.end()) {
        cell.evidence_ids.assign(bound->second.begin(), bound->second.end());
      }
      for (const std::string& id : cell.evidence_ids) {
        const auto citation = citation_by_id.find(id);
        if (citation == citation_by_id.end()) continue;
        if (const std::string* origin = internal::string_member(*citation->second, "canonicalOrigin")) {
          add_distinct(cell.canonical_origins, *origin);
        }
        if (const std::string* stamp = internal::string_member(*citation->second, "sourceTimestamp")) {
          add_distinct(cell.source_timestamps, *stamp);
        }
      }
      if (const auto found = observations->find(cell.proposition_id); found != observations->end()) {
        cell.resolved_observation = found->second;
      }
      cell.verified = supported.contains(cell.proposition_id);
      row.cells.push_back(std::move(cell));
    }

    // The ranking atom must come from the policy's provider on its scale and unit; the sample
    // count must be a positive count from that provider.
    if (const auto* ranking = observation_of(row.cells, comparison.ranking_template_id);
        ranking != nullptr && *ranking && from_ranking_provider(**ranking, comparison) &&
        (*ranking)->scalar_atom.scale == comparison.scale &&
        (*ranking)->scalar_atom.unit == comparison.unit) {
      row.ranking_observation = *ranking;
    }
    if (comparison.sample_count_template_id) {
      const auto* count = observation_of(row.cells, *comparison.sample_count_template_id);
      if (count != nullptr && *count && from_ranking_provider(**count, comparison) &&
          (*count)->scalar_atom.syntax == ResearchScalarSyntax::count &&
          is_positive_integer((*count)->scalar_atom.value.text())) {
        row.sample_count_observation = *count;
      }
    }
    row.eligible =
        std::ranges::all_of(row.cells, &CandidateEvidenceCell::verified) &&
        row.ranking_observation &&
        (!comparison.sample_count_template_id || row.sample_count_observation) &&
        std::ranges::all_of(comparison.required_observation_template_ids, [&](const auto& id) {
          const auto* observed = observation_of(row.cells, id);
          return observed != nullptr && observed->has_value();
        });
    matrix.rows.push_back(std::move(row));
  }

  std::vector<CandidateEvidenceRow*> ranked;
  for (CandidateEvidenceRow& row : matrix.rows) {
    if (row.eligible) ranked.push_back(&row);
  }
  std::ranges::stable_sort(ranked, [&](const auto* a, const auto* b) {
    return ranks_before(*a, *b, comparison.direction);
  });
  for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i]->rank = i + 1;

  matrix.eligible_candidate_count = ranked.size();
  matrix.comparable_ranking_basis = !ranked.empty();
  const bool all_required_supported =
      std::ranges::all_of(plan.propositions, [&](const ResearchProposition& proposition) {
        return !proposition.required || supported.contains(proposition.proposition_id);
      });
  matrix.complete = all_required_supported && !ranked.empty() &&
                    matrix.eligible_candidate_count >= matrix.requested_candidate_count;
  return matrix;
}

std::expected<std::optional<bool>, std::string_view> apply_candidate_evidence_matrix_to_projection(
    const ResearchPlan& plan, Json& projection, const Json& mapping,
    const foundation::Clock& clock) {
  const auto matrix = build_candidate_evidence_matrix(plan, projection, mapping, clock);
  if (!matrix) return Refusal(matrix.error());
  if (!*matrix) return std::nullopt;

  Json ranked = Json::array();
  for (const CandidateEvidenceRow& row : (*matrix)->rows) {
    if (row.rank) ranked.push_back(foundation::write_json_value(row));
  }
  projection["candidateEvidenceMatrix"] = foundation::write_json_value(**matrix);
  projection["rankedCandidates"] = std::move(ranked);
  const bool complete = (*matrix)->complete;
  if (complete) {
    projection["researchDisposition"] = "SUPPORTED_ANSWER";
  } else {
    projection["completionStatus"] = "evidence_insufficient";
    projection["failureCode"] = "research_candidate_evidence_insufficient";
    projection["researchDisposition"] = "EVIDENCE_UNAVAILABLE";
  }
  return complete;
}

}  // namespace vask::turns::runtime
