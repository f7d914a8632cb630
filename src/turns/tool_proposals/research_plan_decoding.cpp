#include "turns/tool_proposals/research_plan_decoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "execution/web/planner/research_plan_error.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/internal/json_building.hpp"
#include "turns/tool_proposals/research_plan_shape.hpp"
#include "turns/tool_proposals/research_query_binding_diagnostic.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::size_t kPlanIdDigits = 32;

std::unexpected<ToolProposalError> stage_failed(std::string_view stage) {
  return std::unexpected(ToolProposalError::invalid_research_plan(stage, std::nullopt));
}

std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

// The member `key` of `object`, or null when absent.
Json member_or_null(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

Json default_limits() {
  return json_object({{"maxResultsPerQuery", 5},
                      {"maxPageBytes", 262144},
                      {"maxDomains", 20},
                      {"maxRetries", 1},
                      {"totalTimeMs", 120000}});
}

ToolProposalResult<Json> expand_propositions(const Json& propositions,
                                             std::string_view as_of_date) {
  if (!propositions.is_array()) return invalid_arguments();
  Json expanded = Json::array();
  for (const Json& compact : propositions) {
    if (!compact.is_object()) return invalid_arguments();
    const auto key = compact.find("key");
    if (key == compact.end() || !key->is_string()) return invalid_arguments();
    for (const char* name :
         {"obligationKind", "claim", "required", "minIndependentDomains", "minEvidenceRecords"}) {
      if (!compact.contains(name)) return invalid_arguments();
    }
    const auto or_empty_list = compact.find("trustedFactRefs");
    expanded.push_back(json_object(
        {{"propositionId", *key},
         {"obligationKind", compact["obligationKind"]},
         {"claim", compact["claim"]},
         {"required", compact["required"]},
         {"freshness",
          json_object({{"asOfDate", std::string(as_of_date)},
                       {"maximumAgeDays", member_or_null(compact, "maximumAgeDays")}})},
         {"geography", member_or_null(compact, "geography")},
         {"timeframe", member_or_null(compact, "timeframe")},
         {"sourceRequirement",
          json_object({{"minimumIndependentDomains", compact["minIndependentDomains"]},
                       {"minimumEvidenceRecords", compact["minEvidenceRecords"]}})},
         {"trustedFactRefs", or_empty_list == compact.end() ? Json::array() : *or_empty_list},
         {"subjectId", member_or_null(compact, "subjectId")},
         {"dimensionId", member_or_null(compact, "dimensionId")},
         {"observedValue", nullptr}}));
  }
  return expanded;
}

ToolProposalResult<Json> expand_queries(const Json& queries) {
  if (!queries.is_array()) return invalid_arguments();
  Json expanded = Json::array();
  for (const Json& compact : queries) {
    if (!compact.is_object() || !compact.contains("text") || !compact.contains("propositionKeys")) {
      return invalid_arguments();
    }
    expanded.push_back(json_object({{"queryId", fmt::format("q_{:03}", expanded.size() + 1)},
                                    {"query", compact["text"]},
                                    {"propositionIds", compact["propositionKeys"]}}));
  }
  return expanded;
}

struct SelectedMode {
  Json selection_mode;
  Json comparison_policy;
};

ToolProposalResult<SelectedMode> select_mode(std::string_view mode, const Json& count,
                                             const Json& policy) {
  if (mode == "evidence_synthesis") {
    if (!count.is_null() || !policy.is_null()) return invalid_arguments();
    return SelectedMode{nullptr, nullptr};
  }
  if (mode == "qualified_selection") {
    if (!policy.is_null()) return invalid_arguments();
    return SelectedMode{"qualified_selection_v1", nullptr};
  }
  if (mode == "verified_comparison") {
    if (count.is_null() || !policy.is_object()) return invalid_arguments();
    Json completed = policy;
    completed["schemaVersion"] = 1;
    completed["roundingRule"] = "exact";
    completed["finalTieBreaker"] = "candidate_id";
    return SelectedMode{"verified_comparison_v1", std::move(completed)};
  }
  return invalid_arguments();
}

// Moves `trusted_fact_refs` to `trustedFactRefs` in each proposition and checks the result is a
// list of texts.
ToolProposalStatus settle_trusted_fact_refs(Json& plan) {
  const auto propositions = plan.find("propositions");
  if (propositions == plan.end()) return {};
  if (!propositions->is_array()) return stage_failed("trusted_fact_shape");
  for (Json& proposition : *propositions) {
    if (!proposition.is_object()) return stage_failed("trusted_fact_shape");
    const auto snake = proposition.find("trusted_fact_refs");
    if (snake != proposition.end()) {
      Json refs = std::move(*snake);
      foundation::json_swap_remove(proposition, "trusted_fact_refs");
      if (proposition.contains("trustedFactRefs")) return stage_failed("trusted_fact_shape");
      proposition["trustedFactRefs"] = std::move(refs);
    }
    Json& refs = proposition.contains("trustedFactRefs")
                     ? proposition["trustedFactRefs"]
                     : (proposition["trustedFactRefs"] = Json::array());
    if (!refs.is_array()) return stage_failed("trusted_fact_shape");
    for (const Json& ref : refs) {
      if (!ref.is_string()) return stage_failed("trusted_fact_shape");
    }
  }
  return {};
}

}  // namespace

std::string research_as_of_date(std::int64_t unix_ms) {
  using namespace std::chrono;
  const year_month_day day{floor<days>(sys_time<milliseconds>(milliseconds(unix_ms)))};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

ToolProposalResult<std::optional<Json>> single_research_plan_wrapper(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  const bool plan = object.contains("plan");
  const bool research_plan = object.contains("researchPlan");
  if (!plan && !research_plan) return std::nullopt;
  if (plan && research_plan) return invalid_arguments();
  const Json& wrapped = object[plan ? "plan" : "researchPlan"];
  if (object.size() != 1 || !wrapped.is_object()) return invalid_arguments();
  return wrapped;
}

ToolProposalResult<Json> expand_compact_research_plan(const Json& compact,
                                                      std::string_view as_of_date) {
  if (!compact.is_object()) return invalid_arguments();
  const Json objective = member_or_null(compact, "objective");
  const Json mode = member_or_null(compact, "mode");
  if (!objective.is_string() || !mode.is_string()) return invalid_arguments();
  const std::string_view trimmed =
      foundation::trim_white_space(objective.get_ref<const std::string&>());
  if (trimmed.empty()) return invalid_arguments();
  const Json count = member_or_null(compact, "requestedCandidateCount");
  ToolProposalResult<SelectedMode> selected = select_mode(
      mode.get_ref<const std::string&>(), count, member_or_null(compact, "comparisonPolicy"));
  if (!selected) return std::unexpected(selected.error());
  ToolProposalResult<Json> propositions =
      expand_propositions(member_or_null(compact, "propositions"), as_of_date);
  if (!propositions) return propositions;
  ToolProposalResult<Json> queries = expand_queries(member_or_null(compact, "queries"));
  if (!queries) return queries;

  const Json identity = json_object({{"objective", std::string(trimmed)},
                                     {"mode", mode},
                                     {"propositions", *propositions},
                                     {"queries", *queries}});
  const std::string digest = foundation::digest_compact_json(identity);
  return json_object({{"schemaVersion", 1},
                      {"planId", "research_" + digest.substr(0, kPlanIdDigits)},
                      {"candidates", Json::array()},
                      {"requestedCandidateCount", count},
                      {"selectionMode", std::move(selected->selection_mode)},
                      {"comparisonPolicy", std::move(selected->comparison_policy)},
                      {"propositions", std::move(*propositions)},
                      {"queries", std::move(*queries)},
                      {"limits", default_limits()}});
}

ToolProposalResult<PreparedResearchPlan> prepare_research_plan_json(
    const CapabilityToolProposal& proposal, std::string_view as_of_date) {
  ToolProposalResult<Json> arguments =
      unwrap_single_model_tool_arguments(proposal.arguments, "web.public.research");
  if (!arguments) return stage_failed("argument_wrapper");
  Json plan = std::move(*arguments);
  while (plan.is_object() && (plan.contains("plan") || plan.contains("researchPlan"))) {
    ToolProposalResult<std::optional<Json>> wrapped = single_research_plan_wrapper(plan);
    if (!wrapped) return stage_failed("plan_wrapper");
    plan = std::move(**wrapped);
  }
  const bool compact = plan.is_object() && (plan.contains("objective") || plan.contains("mode"));
  if (compact) {
    ToolProposalResult<Json> expanded = expand_compact_research_plan(plan, as_of_date);
    if (!expanded) return stage_failed("compact_plan_expansion");
    plan = std::move(*expanded);
  } else if (!plan.is_object()) {
    return stage_failed("plan_object");
  }
  if (!plan.contains("schemaVersion") && !plan.contains("schema_version")) {
    plan["schemaVersion"] = 1;
  }
  if (ToolProposalStatus settled = settle_trusted_fact_refs(plan); !settled) {
    return std::unexpected(settled.error());
  }
  std::string shape = foundation::write_compact_json(research_plan_shape_signature(plan));
  return PreparedResearchPlan{std::move(plan), std::move(shape)};
}

namespace {

using execution::web::planner::ResearchPlan;
using execution::web::planner::ResearchPlanError;
using execution::web::planner::ResearchQuery;

// The "plan_semantics" shape: the error's sentence, the binding code for a binding error, and
// the plan's shape signature (as JSON when it reads back as JSON, else as its text).
std::string semantic_report(ResearchPlanError error, std::string_view binding_code,
                            const std::string& shape_signature) {
  Json shape = foundation::read_json(shape_signature).value_or(Json(shape_signature));
  return foundation::write_compact_json(json_object(
      {{"semanticError", std::string(execution::web::planner::message_of(error))},
       {"semanticDetail", error == ResearchPlanError::InvalidQueryPropositionBinding
                              ? Json(std::string(binding_code))
                              : Json(nullptr)},
       {"planShape", std::move(shape)}}));
}

}  // namespace

ToolProposalResult<ResearchPlan> decode_and_normalize_research_plan(
    const CapabilityToolProposal& proposal, const std::vector<routing::ContextSegment>& sections,
    bool query_coverage_repair, const foundation::Clock& clock) {
  ToolProposalResult<PreparedResearchPlan> prepared =
      prepare_research_plan_json(proposal, research_as_of_date(clock.now_unix_ms()));
  if (!prepared) return std::unexpected(prepared.error());
  foundation::Result<ResearchPlan> decoded =
      foundation::read_json_value<ResearchPlan>(prepared->plan);
  if (!decoded) {
    return std::unexpected(
        ToolProposalError::invalid_research_plan("plan_decode", prepared->shape_signature));
  }

  const std::string_view binding_code = research_query_binding_diagnostic(*decoded);
  std::vector<ResearchQuery> sorted_queries = decoded->queries;
  for (ResearchQuery& query : sorted_queries) std::ranges::sort(query.proposition_ids);

  auto normalized = query_coverage_repair
                        ? ResearchPlan::normalized_for_query_coverage_repair(std::move(*decoded),
                                                                             clock)
                        : ResearchPlan::normalized(std::move(*decoded), clock);
  if (!normalized) {
    return std::unexpected(ToolProposalError::invalid_research_plan(
        "plan_semantics",
        semantic_report(normalized.error(), binding_code, prepared->shape_signature)));
  }
  if (normalized->queries != sorted_queries) {
    return stage_failed("query_binding_canonicalization");
  }
  const std::vector<std::string> allowed =
      referenced_fact_ids(trusted_fact_contract_value(sections));
  for (const auto& proposition : normalized->propositions) {
    for (const std::string& reference : proposition.trusted_fact_refs) {
      if (!std::ranges::binary_search(allowed, reference)) {
        return stage_failed("trusted_fact_authority");
      }
    }
  }
  return std::move(*normalized);
}

}  // namespace vask::turns::tool_proposals
