#include "turns/research/research_semantic_policy.hpp"

#include "execution/web/planner/research_plan.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/research/internal/json_members.hpp"
#include "turns/selection/research_coverage_projection.hpp"
#include "url/url.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using internal::member;
using internal::string_member;
using Refusal = std::unexpected<std::string_view>;

bool is_blank(const std::string& text) { return foundation::trim_white_space(text).empty(); }

// A JSON integer of at least 1 that fits 64 unsigned bits.
std::optional<std::uint64_t> positive(const Json* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = internal::unsigned_value(*value);
  if (!number || *number == 0) return std::nullopt;
  return number;
}

bool flag(const Json& entry, std::string_view key, bool absent) {
  const Json* value = member(entry, key);
  return value != nullptr && value->is_boolean() ? value->get<bool>() : absent;
}

struct Definition {
  std::string claim;
  std::optional<std::string> subject_id;
  std::optional<std::string> dimension_id;
};

std::expected<std::map<std::string, Definition, std::less<>>, std::string_view> definitions_of(
    const Json& propositions) {
  std::map<std::string, Definition, std::less<>> definitions;
  for (const Json& entry : propositions) {
    const std::string* id = string_member(entry, "propositionId");
    if (id == nullptr || id->empty()) {
      return Refusal("a projected proposition definition has an invalid identity");
    }
    const std::string* claim = string_member(entry, "claim");
    if (claim == nullptr || is_blank(*claim)) {
      return Refusal("a projected proposition definition has an invalid claim");
    }
    Definition definition{*claim, std::nullopt, std::nullopt};
    if (const std::string* subject = string_member(entry, "subjectId")) {
      definition.subject_id = *subject;
    }
    if (const std::string* dimension = string_member(entry, "dimensionId")) {
      definition.dimension_id = *dimension;
    }
    if (definition.subject_id.has_value() != definition.dimension_id.has_value()) {
      return Refusal("a projected proposition definition names a subject or dimension alone");
    }
    if (!definitions.emplace(*id, std::move(definition)).second) {
      return Refusal("a projected proposition definition is duplicated");
    }
  }
  return definitions;
}

// The strings of `list` as a set; nothing when one is not a string (`invalid`) or repeats
// (`duplicated`).
std::expected<TextSet, std::string_view> distinct_texts(const Json& list,
                                                        std::string_view invalid,
                                                        std::string_view duplicated) {
  TextSet texts;
  for (const Json& item : list) {
    if (!item.is_string()) return Refusal(invalid);
    if (!texts.insert(item.get<std::string>()).second) return Refusal(duplicated);
  }
  return texts;
}

std::expected<void, std::string_view> add_coverage(
    const Json& entry, const std::map<std::string, Definition, std::less<>>& definitions,
    const TextSet& scalar_templates, ProjectedResearchSemanticPolicy& policy) {
  const std::string* id = string_member(entry, "propositionId");
  if (id == nullptr || id->empty()) return Refusal("a projected proposition identity is invalid");
  const auto definition = definitions.find(*id);
  if (definition == definitions.end()) return Refusal("a projected proposition has no exact claim");

  ProjectedResearchPropositionPolicy proposition;
  proposition.claim = definition->second.claim;
  proposition.subject_id = definition->second.subject_id;
  proposition.dimension_id = definition->second.dimension_id;
  const auto records = positive(member(entry, "minimumEvidenceRecords"));
  if (!records) return Refusal("a projected proposition evidence threshold is invalid");
  const auto domains = positive(member(entry, "minimumIndependentDomains"));
  if (!domains) return Refusal("a projected proposition domain threshold is invalid");
  proposition.minimum_evidence_records = *records;
  proposition.minimum_independent_domains = *domains;

  const Json* evidence_ids = internal::array_member(entry, "evidenceIds");
  if (evidence_ids == nullptr) {
    return Refusal("a projected proposition has no verified evidence identities");
  }
  auto ids = distinct_texts(*evidence_ids, "a projected proposition has an invalid evidence identity",
                            "a projected proposition has duplicated evidence identities");
  if (!ids) return Refusal(ids.error());
  proposition.evidence_ids = std::move(*ids);

  const Json* origins = internal::array_member(entry, "independentOrigins");
  if (origins == nullptr) {
    return Refusal("a projected proposition has no verified independent origins");
  }
  for (const Json& origin : *origins) {
    auto domain = origin.is_string() ? selection::normalized_research_domain(
                                           origin.get_ref<const std::string&>())
                                     : std::nullopt;
    if (!domain) return Refusal("a projected proposition has an invalid independent origin");
    proposition.independent_origins.insert(std::move(*domain));
  }
  proposition.required = flag(entry, "required", true);
  proposition.freshness_met = flag(entry, "freshnessMet", false);
  proposition.scalar =
      proposition.dimension_id && scalar_templates.contains(*proposition.dimension_id);
  if (!policy.propositions.emplace(*id, std::move(proposition)).second) {
    return Refusal("a projected proposition identity is duplicated");
  }
  return {};
}

std::expected<void, std::string_view> add_evidence(const Json& record,
                                                   ProjectedResearchSemanticPolicy& policy) {
  const std::string* id = string_member(record, "evidenceId");
  if (id == nullptr || id->empty()) return Refusal("a projected evidence identity is invalid");
  ProjectedResearchEvidencePolicy evidence;
  if (const std::string* query = string_member(record, "queryId")) evidence.query_id = *query;

  const Json* listed = internal::array_member(record, "propositionIds");
  if (listed == nullptr) return Refusal("projected evidence has no proposition binding");
  auto propositions =
      distinct_texts(*listed, "projected evidence has an invalid proposition identity",
                     "projected evidence has duplicated proposition bindings");
  if (!propositions) return Refusal(propositions.error());
  for (const std::string& proposition : *propositions) {
    const auto found = policy.propositions.find(proposition);
    if (found != policy.propositions.end() && found->second.evidence_ids.contains(*id)) {
      evidence.proposition_ids.insert(proposition);
    }
  }
  if (evidence.proposition_ids.empty()) {
    return Refusal("projected evidence has an invalid proposition binding");
  }

  const std::string* origin = string_member(record, "canonicalOrigin");
  if (origin == nullptr) return Refusal("projected evidence has no canonical origin");
  auto domain = selection::normalized_research_domain(*origin);
  if (!domain) return Refusal("projected evidence has an invalid canonical origin");
  evidence.canonical_origin = std::move(*domain);

  const std::string* url = string_member(record, "canonicalUrl");
  if (url == nullptr || !web_url(*url)) {
    return Refusal("projected evidence has an invalid canonical URL");
  }
  evidence.canonical_url = *url;
  const std::string* title = string_member(record, "title");
  if (title == nullptr || is_blank(*title)) return Refusal("projected evidence has an invalid title");
  evidence.title = *title;
  const std::string* excerpt = string_member(record, "excerpt");
  if (excerpt == nullptr || is_blank(*excerpt)) {
    return Refusal("projected evidence has an invalid excerpt");
  }
  evidence.excerpt = *excerpt;
  if (const Json* timestamp = member(record, "sourceTimestamp");
      timestamp != nullptr && !timestamp->is_null()) {
    if (!timestamp->is_string() || is_blank(timestamp->get_ref<const std::string&>())) {
      return Refusal("projected evidence has an invalid source timestamp");
    }
    evidence.source_timestamp = timestamp->get<std::string>();
  }
  const std::string* digest = string_member(record, "sourceDigest");
  if (digest == nullptr || !foundation::is_lower_hex_digest(*digest)) {
    return Refusal("projected evidence has an invalid source digest");
  }
  evidence.source_digest = *digest;

  const Json* atoms = internal::array_member(record, "scalarAtoms");
  if (atoms == nullptr) return Refusal("projected evidence has no scalar atom carrier");
  for (const Json& value : *atoms) {
    auto atom = foundation::read_json_value<execution::web::observations::ResearchScalarAtom>(value);
    if (!atom) return Refusal("projected evidence contains an invalid scalar atom");
    if (atom->evidence_id != *id || atom->source_digest != evidence.source_digest) {
      return Refusal("a projected scalar atom is not bound to its evidence");
    }
    std::string atom_id = atom->atom_id;
    evidence.scalar_atoms.emplace(std::move(atom_id), std::move(*atom));
  }
  if (evidence.scalar_atoms.size() < atoms->size()) {
    return Refusal("projected evidence contains duplicated scalar atom identities");
  }
  if (!policy.evidence.emplace(*id, std::move(evidence)).second) {
    return Refusal("a projected evidence identity is duplicated");
  }
  return {};
}

}  // namespace

std::optional<std::string> web_url(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto parsed = url::parse(*text);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
  return text;
}

std::expected<ProjectedResearchSemanticPolicy, std::string_view> projected_research_semantic_policy(
    const Json& projection) {
  const Json* propositions = internal::array_member(projection, "propositions");
  if (propositions == nullptr) return Refusal("the projected research propositions are unavailable");
  const Json* coverage = internal::array_member(projection, "coverage");
  if (coverage == nullptr) return Refusal("the projected research coverage is unavailable");
  const Json* citations = internal::array_member(projection, "citations");
  if (citations == nullptr) return Refusal("the projected research citations are unavailable");

  TextSet scalar_templates;
  if (const Json* comparison = member(projection, "comparisonPolicy");
      comparison != nullptr && !comparison->is_null()) {
    const auto policy =
        foundation::read_json_value<execution::web::planner::ResearchComparisonPolicy>(*comparison);
    if (!policy) return Refusal("the projected comparison policy is invalid");
    scalar_templates.insert(policy->required_observation_template_ids.begin(),
                            policy->required_observation_template_ids.end());
  }

  const auto definitions = definitions_of(*propositions);
  if (!definitions) return Refusal(definitions.error());
  ProjectedResearchSemanticPolicy policy;
  for (const Json& entry : *coverage) {
    if (auto added = add_coverage(entry, *definitions, scalar_templates, policy); !added) {
      return Refusal(added.error());
    }
  }
  if (std::ranges::none_of(policy.propositions,
                           [](const auto& entry) { return entry.second.required; })) {
    return Refusal("the projected research result has no required proposition");
  }
  for (const Json& record : *citations) {
    if (auto added = add_evidence(record, policy); !added) return Refusal(added.error());
  }
  return policy;
}

}  // namespace vask::turns::runtime
