#include "turns/research/structural_evidence_binding.hpp"

#include <optional>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "turns/research/internal/json_members.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::observations::ResearchScalarAtom;
using execution::web::observations::ResearchScalarSyntax;
using execution::web::planner::ResearchComparisonPolicy;
using foundation::Json;

std::optional<ResearchComparisonPolicy> comparison_policy(const Json& projection) {
  const Json* value = internal::member(projection, "comparisonPolicy");
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto policy = foundation::read_json_value<ResearchComparisonPolicy>(*value);
  return policy ? std::optional(std::move(*policy)) : std::nullopt;
}

// Whether `atom` is the kind the proposition's dimension asks for first.
bool preferred(const ResearchScalarAtom& atom, const std::optional<std::string>& dimension,
               const std::optional<ResearchComparisonPolicy>& comparison) {
  if (!comparison || !dimension) return false;
  if (*dimension == comparison->ranking_template_id) {
    // Atoms read from page text name no provider; one that does must name the policy's.
    return atom.syntax != ResearchScalarSyntax::count &&
           (!atom.provider || atom.provider->provider_id == comparison->provider_id) &&
           atom.scale == comparison->scale && atom.unit == comparison->unit;
  }
  if (comparison->sample_count_template_id && *dimension == *comparison->sample_count_template_id) {
    return atom.syntax == ResearchScalarSyntax::count;
  }
  return false;
}

}  // namespace

std::expected<ValidatedResearchEvidenceAdjudication, std::string_view>
structurally_bind_research_evidence(const Json& projection) {
  const auto policy = projected_research_semantic_policy(projection);
  if (!policy) return std::unexpected(policy.error());
  const auto comparison = comparison_policy(projection);

  ResearchEvidenceAdjudicationOutput output;
  output.schema_version = kResearchEvidenceMappingSchemaVersion;
  for (const auto& [id, evidence] : policy->evidence) {
    ResearchSemanticEvidenceBinding binding;
    binding.evidence_id = id;
    binding.proposition_ids.assign(evidence.proposition_ids.begin(), evidence.proposition_ids.end());
    output.evidence_bindings.push_back(std::move(binding));
  }

  TextSet taken;  // evidence id, NUL, atom id
  for (const auto& [id, proposition] : policy->propositions) {
    std::vector<const ProjectedResearchEvidencePolicy*> records;
    std::vector<std::string> record_ids;
    TextSet domains;
    for (const auto& [evidence_id, evidence] : policy->evidence) {
      if (!evidence.proposition_ids.contains(id)) continue;
      records.push_back(&evidence);
      record_ids.push_back(evidence_id);
      if (proposition.independent_origins.contains(evidence.canonical_origin)) {
        domains.insert(evidence.canonical_origin);
      }
    }
    const bool supported = proposition.freshness_met &&
                           records.size() >= proposition.minimum_evidence_records &&
                           domains.size() >= proposition.minimum_independent_domains;
    (supported ? output.supported_proposition_ids : output.unsupported_proposition_ids)
        .push_back(id);
    if (!supported || !proposition.scalar) continue;

    std::optional<ResearchObservationBinding> first_free;
    std::optional<ResearchObservationBinding> first_preferred;
    for (std::size_t i = 0; i < records.size() && !first_preferred; ++i) {
      for (const auto& [atom_id, atom] : records[i]->scalar_atoms) {
        if (taken.contains(record_ids[i] + '\0' + atom_id)) continue;
        ResearchObservationBinding binding{id, record_ids[i], atom_id};
        if (preferred(atom, proposition.dimension_id, comparison)) {
          first_preferred = std::move(binding);
          break;
        }
        if (!first_free) first_free = std::move(binding);
      }
    }
    auto chosen = first_preferred ? std::move(first_preferred) : std::move(first_free);
    if (!chosen) return std::unexpected("a structurally supported scalar proposition has no typed scalar atom");
    taken.insert(chosen->evidence_id + '\0' + chosen->scalar_atom_id);
    output.observation_bindings.push_back(std::move(*chosen));
  }
  return validate_research_evidence_adjudication_output(output, *policy);
}

}  // namespace vask::turns::runtime
