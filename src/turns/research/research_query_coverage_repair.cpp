#include "turns/research/research_query_coverage_repair.hpp"

#include <set>
#include <string>
#include <utility>

#include "execution/web/planner/research_plan_rules.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/research/research_enrichment_identity.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::QueryCoverageDeficit;
using execution::web::planner::ResearchPlan;
using execution::web::planner::ResearchQuery;
using foundation::Json;
using tool_proposals::ToolProposalError;

// A plan may hold at most this many queries, repaired ones included.
constexpr std::size_t kMaxPlanQueries = 40;
constexpr std::size_t kMaxRepairQueryBytes = 500;

constexpr std::string_view kMismatch = "research_enrichment_query_stable_identity_mismatch";
constexpr std::string_view kMutation = "research_enrichment_immutable_plan_mutation";
constexpr std::string_view kRejection = "research_enrichment_final_merged_plan_rejection";

std::string slot_name(std::size_t index) { return "slot_" + std::to_string(index); }

std::string plan_digest(const ResearchPlan& plan) {
  return foundation::sha256_hex(foundation::write_compact_json(foundation::write_json_value(plan)));
}

Json slot_schema(std::size_t missing) {
  Json items = Json::object();
  items["type"] = "string";
  items["minLength"] = 1;
  items["maxLength"] = kMaxRepairQueryBytes;
  Json schema = Json::object();
  schema["type"] = "array";
  schema["minItems"] = missing;
  schema["maxItems"] = missing;
  schema["uniqueItems"] = true;
  schema["items"] = std::move(items);
  return schema;
}

Json output_schema(const std::string& digest, Json slot_names, Json slot_schemas) {
  Json query_slots = Json::object();
  query_slots["type"] = "object";
  query_slots["additionalProperties"] = false;
  query_slots["required"] = std::move(slot_names);
  query_slots["properties"] = std::move(slot_schemas);
  Json properties = Json::object();
  properties["schemaVersion"] = Json{{"const", 1}};
  properties["frozenPlanDigest"] = Json{{"const", digest}};
  properties["querySlots"] = std::move(query_slots);
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array({"schemaVersion", "frozenPlanDigest", "querySlots"});
  schema["properties"] = std::move(properties);
  return schema;
}

std::unexpected<ToolProposalError> invalid_output() {
  return std::unexpected(ToolProposalError::invalid_output());
}
std::unexpected<ToolProposalError> enrichment(std::string_view invariant) {
  return std::unexpected(ToolProposalError::invalid_research_enrichment(invariant));
}

// Syntax faults of the text are transport faults; a text that is JSON but refused (a repeated
// key, too large) is a shape fault like any other.
ToolProposalError reader_fault(const foundation::Error& error) {
  if (error.code == foundation::kJsonInvalid && !error.message.starts_with("duplicate key")) {
    return ToolProposalError::invalid_transport_syntax(
        "research_query_coverage_invalid_transport_syntax");
  }
  return ToolProposalError::invalid_output();
}

}  // namespace

std::expected<Json, std::string_view> require_research_query_coverage_repair(
    const ResearchPlan& frozen) {
  const std::vector<QueryCoverageDeficit> deficits = frozen.query_coverage_deficits();
  if (deficits.empty()) return std::unexpected("the research plan has no query coverage deficit");
  std::size_t missing = 0;
  for (const auto& deficit : deficits) missing += deficit.missing;
  const std::size_t headroom =
      frozen.queries.size() >= kMaxPlanQueries ? 0 : kMaxPlanQueries - frozen.queries.size();
  if (missing > headroom) {
    return std::unexpected("the research query coverage repair exceeds plan headroom");
  }
  const std::string digest = plan_digest(frozen);

  Json forbidden = Json::array();
  for (const auto& query : frozen.queries) {
    forbidden.push_back(execution::web::planner::normalized_query_text(query.query));
  }
  Json slots = Json::array();
  Json slot_names = Json::array();
  Json slot_schemas = Json::object();
  for (std::size_t i = 0; i < deficits.size(); ++i) {
    const QueryCoverageDeficit& deficit = deficits[i];
    if (deficit.position >= frozen.propositions.size()) {
      return std::unexpected("the research query coverage proposition is unavailable");
    }
    const auto& proposition = frozen.propositions[deficit.position];
    Json existing = Json::array();
    for (const auto& query : frozen.queries) {
      if (std::ranges::find(query.proposition_ids, proposition.proposition_id) !=
          query.proposition_ids.end()) {
        existing.push_back(query.query);
      }
    }
    Json slot = Json::object();
    slot["slot"] = slot_name(i);
    slot["propositionIndex"] = deficit.position;
    slot["claim"] = proposition.claim;
    slot["existingQueries"] = std::move(existing);
    slot["requiredQueryCount"] = proposition.source_requirement.minimum_independent_domains;
    slot["missingQueryCount"] = deficit.missing;
    slots.push_back(std::move(slot));
    slot_names.push_back(slot_name(i));
    slot_schemas[slot_name(i)] = slot_schema(deficit.missing);
  }

  Json contract = Json::object();
  contract["contract"] = kResearchQueryCoverageRepairContract;
  contract["frozenPlanDigest"] = digest;
  contract["repairSlots"] = std::move(slots);
  contract["forbiddenNormalizedQueryTexts"] = std::move(forbidden);
  contract["tools"] = Json::array();
  contract["outputSchema"] = output_schema(digest, std::move(slot_names), std::move(slot_schemas));
  contract["instructions"] = Json::array(
      {"Return only the schema-bound query coverage delta.",
       "The frozen plan is immutable. The slot metadata identifies the exact proposition that "
       "owns each array.",
       "Author every query string independently as a concise search-engine phrase for its slot's "
       "claim.",
       "Do not repeat any forbiddenNormalizedQueryTexts value after case and whitespace "
       "normalization.",
       "Do not return query IDs, proposition IDs, candidate names not present in the slot claim, "
       "dialogue, or an answer."});
  return contract;
}

bool research_plan_preserves_query_coverage_prefix(const ResearchPlan& frozen,
                                                   const ResearchPlan& repaired) {
  return frozen.schema_version == repaired.schema_version && frozen.plan_id == repaired.plan_id &&
         frozen.candidates == repaired.candidates &&
         frozen.requested_candidate_count == repaired.requested_candidate_count &&
         frozen.selection_mode == repaired.selection_mode &&
         frozen.comparison_policy == repaired.comparison_policy &&
         frozen.propositions == repaired.propositions && frozen.limits == repaired.limits &&
         repaired.queries.size() >= frozen.queries.size() &&
         std::equal(frozen.queries.begin(), frozen.queries.end(), repaired.queries.begin());
}

tool_proposals::ToolProposalResult<tool_proposals::CapabilityToolProposalEnvelope>
parse_research_query_coverage_repair(std::string_view model_text, const ResearchPlan& frozen,
                                     std::string_view turn_id, const foundation::Clock& clock,
                                     const ResearchEnvelopeParser& parse_envelope) {
  auto answer = foundation::read_json(foundation::trim_white_space(model_text));
  if (!answer) return std::unexpected(reader_fault(answer.error()));
  if (!answer->is_object() || answer->size() != 3) return invalid_output();
  const auto version = answer->find("schemaVersion");
  if (version == answer->end() || !version->is_number_unsigned() || *version != 1u) {
    return invalid_output();
  }
  const auto digest = answer->find("frozenPlanDigest");
  if (digest == answer->end() || !digest->is_string() || *digest != plan_digest(frozen)) {
    return invalid_output();
  }
  const auto slots = answer->find("querySlots");
  if (slots == answer->end() || !slots->is_object()) return invalid_output();
  const std::vector<QueryCoverageDeficit> deficits = frozen.query_coverage_deficits();
  if (deficits.empty() || deficits.size() != slots->size()) return invalid_output();

  ResearchPlan merged = frozen;
  std::set<std::string, std::less<>> texts;
  std::set<std::string, std::less<>> ids;
  for (const auto& query : frozen.queries) {
    texts.insert(execution::web::planner::normalized_query_text(query.query));
    ids.insert(query.query_id);
  }
  for (std::size_t i = 0; i < deficits.size(); ++i) {
    const auto slot = slots->find(slot_name(i));
    if (slot == slots->end() || !slot->is_array() || slot->size() != deficits[i].missing ||
        deficits[i].position >= frozen.propositions.size()) {
      return invalid_output();
    }
    const std::string& proposition_id = frozen.propositions[deficits[i].position].proposition_id;
    for (const Json& element : *slot) {
      if (!element.is_string()) return invalid_output();
      const auto& text = element.get_ref<const std::string&>();
      if (foundation::trim_white_space(text).empty()) return invalid_output();
      if (!texts.insert(execution::web::planner::normalized_query_text(text)).second) {
        return invalid_output();
      }
      Json payload = Json::object();
      payload["query"] = text;
      payload["propositionId"] = proposition_id;
      auto id = stable_research_enrichment_identity("repair_query_", frozen.plan_id,
                                                    "query_coverage_repair", payload, ids,
                                                    kMismatch);
      if (!id) return enrichment(id.error());
      merged.queries.push_back(ResearchQuery{std::move(*id), text, {proposition_id}});
    }
  }
  if (!research_plan_preserves_query_coverage_prefix(frozen, merged)) return enrichment(kMutation);
  if (!merged.validate_internal(true, clock)) return enrichment(kRejection);

  Json proposal = Json::object();
  proposal["capabilityId"] = "web.public.research";
  proposal["arguments"] = Json{{"plan", foundation::write_json_value(merged)}};
  Json envelope = Json::object();
  envelope["schemaVersion"] = 1;
  envelope["turnId"] = turn_id;
  envelope["proposals"] = Json::array({std::move(proposal)});
  auto parsed = parse_envelope(foundation::write_compact_json(envelope));
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  if (parsed->proposals.empty()) return enrichment(kRejection);
  const Json& arguments = parsed->proposals.front().arguments;
  const auto plan = arguments.is_object() ? arguments.find("plan") : arguments.end();
  if (plan == arguments.end()) return enrichment(kRejection);
  auto read_back = foundation::read_json_value<ResearchPlan>(*plan);
  if (!read_back) return enrichment(kRejection);
  if (*read_back != merged) return enrichment(kMutation);
  return std::move(*parsed);
}

}  // namespace vask::turns::runtime
