#include "turns/research/research_evidence_projections.hpp"

#include <algorithm>

#include "execution/web/observations/scalar_atom_derivation.hpp"
#include "execution/web/planner/research_evidence.hpp"
#include "foundation/record.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::ResearchObligationKind;
using foundation::Json;

constexpr std::size_t kTitleChars = 140;
constexpr std::size_t kUrlChars = 512;
constexpr std::size_t kExcerptChars = 260;

// The member `key` of `value` when `value` is an object holding it.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& value, const char* key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool holds_string(const Json* list, const std::string& text) {
  return list != nullptr && list->is_array() &&
         std::ranges::any_of(*list, [&](const Json& item) { return item == text; });
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

bool is_dimension_template(const execution::web::planner::ResearchProposition& proposition) {
  using enum ResearchObligationKind;
  const auto kind = proposition.obligation_kind;
  return proposition.required && !proposition.subject_id && !proposition.dimension_id &&
         kind != entity && kind != comparison && kind != ordering;
}

}  // namespace

std::optional<std::pair<std::string, Json>> compact_citation_evidence_entry(const Json& citation,
                                                                            const Json& coverage,
                                                                            const Json& evidence) {
  const std::string* evidence_id = string_member(citation, "evidenceId");
  const Json* cited = member(citation, "propositionIds");
  if (evidence_id == nullptr || cited == nullptr || !cited->is_array() ||
      !std::ranges::all_of(*cited, [](const Json& id) { return id.is_string(); })) {
    return std::nullopt;
  }

  Json propositions = Json::array();
  if (coverage.is_array()) {
    for (const Json& entry : coverage) {
      const std::string* id = string_member(entry, "propositionId");
      if (id != nullptr && holds_string(cited, *id) &&
          holds_string(member(entry, "evidenceIds"), *evidence_id)) {
        propositions.push_back(*id);
      }
    }
  }
  if (propositions.empty() || !evidence.is_array()) return std::nullopt;

  const auto found = std::ranges::find_if(evidence, [&](const Json& record) {
    const std::string* id = string_member(record, "evidenceId");
    return id != nullptr && *id == *evidence_id;
  });
  if (found == evidence.end()) return std::nullopt;
  const auto record =
      foundation::read_json_value<execution::web::planner::ResearchEvidenceRecord>(*found);
  if (!record || !execution::web::observations::verify_research_scalar_atoms(
                     record->evidence_id, record->source, record->scalar_atoms)) {
    return std::nullopt;
  }

  const std::string* title = string_member(citation, "title");
  const std::string* url = string_member(citation, "canonicalUrl");
  const Json* origin = member(citation, "canonicalOrigin");
  if (title == nullptr || url == nullptr || origin == nullptr) return std::nullopt;

  Json entry = Json::object();
  entry["evidenceId"] = *evidence_id;
  entry["queryId"] = record->query_id;
  entry["propositionIds"] = std::move(propositions);
  entry["title"] = truncate_chars(*title, kTitleChars);
  entry["canonicalUrl"] = truncate_chars(*url, kUrlChars);
  entry["canonicalOrigin"] = *origin;
  entry["sourceDigest"] = record->source.text_digest;
  entry["excerpt"] = truncate_chars(record->source.text, kExcerptChars);
  entry["sourceTimestamp"] = optional_text(record->source.source_timestamp);
  entry["retrievedAtUnixMs"] = record->source.retrieved_at_unix_ms;
  entry["scalarAtoms"] = foundation::write_json_value(record->scalar_atoms);
  return std::pair{*evidence_id, std::move(entry)};
}

std::optional<Json> final_response_proposition_entry(
    std::string_view proposition_id,
    const std::map<std::string, ResearchPropositionDefinition, std::less<>>& definitions,
    const std::set<std::string, std::less<>>& supported) {
  const auto found = definitions.find(proposition_id);
  if (found == definitions.end()) return std::nullopt;
  const ResearchPropositionDefinition& definition = found->second;
  Json entry = Json::object();
  entry["propositionId"] = std::string(proposition_id);
  entry["claim"] = definition.claim;
  entry["required"] = definition.required;
  entry["supported"] = supported.contains(proposition_id);
  entry["subjectId"] = optional_text(definition.subject_id);
  entry["dimensionId"] = optional_text(definition.dimension_id);
  return entry;
}

std::optional<std::string> mark_proposition_covered(
    Json& projection, const std::set<std::string, std::less<>>& covered) {
  const std::string* id = string_member(projection, "propositionId");
  if (id == nullptr) return std::nullopt;
  const std::string proposition_id = *id;
  const Json* required = member(projection, "required");
  const bool is_required = required == nullptr || !required->is_boolean() || required->get<bool>();
  const bool is_covered = covered.contains(proposition_id);
  projection["covered"] = is_covered;
  if (is_required && !is_covered) return proposition_id;
  return std::nullopt;
}

std::vector<Json> enrichment_template_requirements(
    const execution::web::planner::ResearchPlan& plan) {
  std::vector<Json> rows;
  const auto& policy = plan.comparison_policy;
  for (std::size_t index = 0; index < plan.propositions.size(); ++index) {
    const auto& proposition = plan.propositions[index];
    if (!is_dimension_template(proposition)) continue;
    Json row = Json::object();
    row["requirementIndex"] = index;
    row["templateId"] = proposition.proposition_id;
    row["obligationKind"] = foundation::enum_text(proposition.obligation_kind);
    row["claim"] = proposition.claim;
    row["freshness"] = foundation::write_json_value(proposition.freshness);
    row["geography"] = optional_text(proposition.geography);
    row["timeframe"] = optional_text(proposition.timeframe);
    row["sourceRequirement"] = foundation::write_json_value(proposition.source_requirement);
    row["scalarRequired"] =
        policy.has_value() &&
        std::ranges::find(policy->required_observation_template_ids, proposition.proposition_id) !=
            policy->required_observation_template_ids.end();
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<std::vector<std::string>, std::string_view> resolve_enrichment_proposition_indexes(
    const std::vector<std::uint8_t>& indexes, const std::vector<std::string>& proposition_ids) {
  std::vector<std::string> chosen;
  chosen.reserve(indexes.size());
  for (const std::uint8_t index : indexes) {
    if (index >= proposition_ids.size()) {
      return std::unexpected(kResearchEnrichmentUnknownPropositionIndex);
    }
    chosen.push_back(proposition_ids[index]);
  }
  return chosen;
}

}  // namespace vask::turns::runtime
