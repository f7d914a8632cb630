#include "turns/research/research_evidence_adjudication.hpp"

#include <algorithm>

#include "foundation/json_semantics.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using Refusal = std::unexpected<std::string_view>;

// The ids of `ids` as a set; nothing when one repeats, is empty (when `non_empty`) or fails
// `known`.
template <typename Known>
std::optional<TextSet> distinct_ids(const std::vector<std::string>& ids, Known known) {
  TextSet set;
  for (const std::string& id : ids) {
    if (!known(id) || !set.insert(id).second) return std::nullopt;
  }
  return set;
}

bool overlap(const TextSet& a, const TextSet& b) {
  return std::ranges::any_of(a, [&](const std::string& id) { return b.contains(id); });
}

}  // namespace

std::expected<ResearchEvidenceAdjudicationOutput, std::string_view>
research_adjudication_output_from_mapping(const Json& mapping) {
  auto output = foundation::read_json_value<ResearchEvidenceAdjudicationOutput>(mapping);
  if (!output) return Refusal("the adjudicated research evidence mapping is invalid");
  if (output->schema_version != kResearchEvidenceMappingSchemaVersion) {
    return Refusal("the adjudicated research evidence mapping schema is unsupported");
  }
  return std::move(*output);
}

Json canonical_research_evidence_mapping(const ResearchEvidenceAdjudicationOutput& output) {
  Json bindings = Json::array();
  for (const auto& binding : output.evidence_bindings) {
    bindings.push_back({{"evidenceId", binding.evidence_id},
                        {"propositionIds", binding.proposition_ids}});
  }
  Json observations = Json::array();
  for (const auto& binding : output.observation_bindings) {
    observations.push_back(foundation::write_json_value(binding));
  }
  Json canonical = Json::object();
  canonical["schemaVersion"] = output.schema_version;
  canonical["evidenceBindings"] = std::move(bindings);
  canonical["observationBindings"] = std::move(observations);
  canonical["supportedPropositionIds"] = output.supported_proposition_ids;
  canonical["unsupportedPropositionIds"] = output.unsupported_proposition_ids;
  return canonical;
}

std::expected<ValidatedResearchEvidenceAdjudication, std::string_view>
validate_research_evidence_adjudication_output(const ResearchEvidenceAdjudicationOutput& output,
                                               const ProjectedResearchSemanticPolicy& policy) {
  if (output.schema_version != kResearchEvidenceMappingSchemaVersion) {
    return Refusal("the research adjudication schema is unsupported");
  }
  const auto known = [&](const std::string& id) { return policy.propositions.contains(id); };
  const auto supported = distinct_ids(output.supported_proposition_ids, known);
  if (!supported) {
    return Refusal("the supported proposition list contains a duplicate or unknown identity");
  }
  const auto unsupported = distinct_ids(output.unsupported_proposition_ids, known);
  if (!unsupported) {
    return Refusal("the unsupported proposition list contains a duplicate or unknown identity");
  }
  if (overlap(*supported, *unsupported)) {
    return Refusal("the supported and unsupported proposition lists overlap");
  }
  TextSet classified = *supported;
  classified.insert(unsupported->begin(), unsupported->end());
  for (const auto& [id, proposition] : policy.propositions) {
    if (proposition.required && !classified.contains(id)) {
      return Refusal("the research response does not classify every required proposition");
    }
  }

  std::map<std::string, TextSet, std::less<>> bound_evidence;  // proposition → evidence ids
  TextSet bound_ids;
  for (const auto& binding : output.evidence_bindings) {
    if (binding.proposition_ids.empty() || !bound_ids.insert(binding.evidence_id).second) {
      return Refusal("the evidence bindings contain an empty or duplicated entry");
    }
    const auto evidence = policy.evidence.find(binding.evidence_id);
    if (evidence == policy.evidence.end()) {
      return Refusal("an evidence binding references an unknown evidence identity");
    }
    const auto allowed = distinct_ids(binding.proposition_ids, [&](const std::string& id) {
      return evidence->second.proposition_ids.contains(id) && classified.contains(id);
    });
    if (!allowed) return Refusal("an evidence binding overclaims its allowed propositions");
    for (const std::string& id : *allowed) bound_evidence[id].insert(binding.evidence_id);
  }

  TextSet used_atoms;  // evidence id, NUL, atom id
  TextSet observed;
  for (const auto& binding : output.observation_bindings) {
    const auto proposition = policy.propositions.find(binding.proposition_id);
    if (proposition == policy.propositions.end()) {
      return Refusal("an observation binding references an unknown proposition identity");
    }
    const auto evidence = policy.evidence.find(binding.evidence_id);
    if (evidence == policy.evidence.end()) {
      return Refusal("an observation binding references an unknown evidence identity");
    }
    const auto bound = bound_evidence.find(binding.proposition_id);
    const bool sound =
        supported->contains(binding.proposition_id) && proposition->second.scalar &&
        bound != bound_evidence.end() && bound->second.contains(binding.evidence_id) &&
        evidence->second.scalar_atoms.contains(binding.scalar_atom_id) &&
        used_atoms.insert(binding.evidence_id + '\0' + binding.scalar_atom_id).second &&
        observed.insert(binding.proposition_id).second;
    if (!sound) return Refusal("an observation binding violates the authoritative identity graph");
  }
  TextSet supported_scalar;
  for (const std::string& id : *supported) {
    if (policy.propositions.find(id)->second.scalar) supported_scalar.insert(id);
  }
  if (supported_scalar != observed) {
    return Refusal(
        "every supported scalar proposition must have exactly one primary observation binding");
  }

  const auto meets_thresholds = [&](const std::string& id) {
    const ProjectedResearchPropositionPolicy& proposition = policy.propositions.find(id)->second;
    const auto bound = bound_evidence.find(id);
    const TextSet none;
    const TextSet& records = bound == bound_evidence.end() ? none : bound->second;
    TextSet domains;
    for (const std::string& evidence_id : records) {
      const std::string& origin = policy.evidence.find(evidence_id)->second.canonical_origin;
      if (proposition.independent_origins.contains(origin)) domains.insert(origin);
    }
    return proposition.freshness_met && records.size() >= proposition.minimum_evidence_records &&
           domains.size() >= proposition.minimum_independent_domains;
  };
  for (const bool is_supported : {true, false}) {
    const auto& list =
        is_supported ? output.supported_proposition_ids : output.unsupported_proposition_ids;
    for (const std::string& id : list) {
      if (meets_thresholds(id) != is_supported) {
        return Refusal("the proposition support classification conflicts with its evidence thresholds");
      }
    }
  }

  ValidatedResearchEvidenceAdjudication validated;
  for (const auto& [id, proposition] : policy.propositions) {
    if (proposition.required && unsupported->contains(id)) {
      validated.unsupported_required_propositions.push_back(id);
    }
  }
  validated.canonical_mapping = canonical_research_evidence_mapping(output);
  return validated;
}

std::expected<ValidatedSupportedResearchBindings, std::string_view>
validated_supported_research_bindings(const Json& mapping) {
  const auto output = foundation::read_json_value<ResearchEvidenceAdjudicationOutput>(mapping);
  if (!output) return Refusal("the persisted research evidence mapping is not the required object");
  if (output->schema_version != kResearchEvidenceMappingSchemaVersion) {
    return Refusal("the persisted research evidence mapping schema is unsupported");
  }
  const auto non_empty = [](const std::string& id) { return !id.empty(); };
  const auto supported = distinct_ids(output->supported_proposition_ids, non_empty);
  const auto unsupported = distinct_ids(output->unsupported_proposition_ids, non_empty);
  if (!supported || !unsupported || overlap(*supported, *unsupported)) {
    return Refusal("the persisted research proposition classification is invalid");
  }
  ValidatedSupportedResearchBindings result;
  result.classified_propositions = *supported;
  result.classified_propositions.insert(unsupported->begin(), unsupported->end());
  TextSet seen;
  for (const auto& binding : output->evidence_bindings) {
    const auto propositions = distinct_ids(binding.proposition_ids, [&](const std::string& id) {
      return result.classified_propositions.contains(id);
    });
    if (binding.evidence_id.empty() || !seen.insert(binding.evidence_id).second ||
        binding.proposition_ids.empty() || !propositions) {
      return Refusal("the persisted research evidence bindings are invalid");
    }
    for (const std::string& id : *propositions) {
      if (supported->contains(id)) {
        result.supported_propositions_by_evidence[binding.evidence_id].insert(id);
      }
    }
  }
  for (const std::string& id : *supported) {
    const bool bound = std::ranges::any_of(result.supported_propositions_by_evidence,
                                           [&](const auto& entry) { return entry.second.contains(id); });
    if (!bound) return Refusal("a supported research proposition has no semantic evidence binding");
  }
  return result;
}

std::expected<CheckedResearchEvidenceMapping, std::string_view> checked_research_evidence_mapping(
    const Json& projection, const Json& mapping, std::string_view noncanonical) {
  auto policy = projected_research_semantic_policy(projection);
  if (!policy) return Refusal(policy.error());
  auto output = research_adjudication_output_from_mapping(mapping);
  if (!output) return Refusal(output.error());
  const auto validated = validate_research_evidence_adjudication_output(*output, *policy);
  if (!validated) return Refusal(validated.error());
  if (!foundation::json_equal(validated->canonical_mapping, mapping)) return Refusal(noncanonical);
  return CheckedResearchEvidenceMapping{std::move(*policy), std::move(*output)};
}

}  // namespace vask::turns::runtime
