// The normal form and the content rules of a research plan. Rules run in a fixed order and the
// first failure is the answer, so a plan broken in several ways always gives the same error.
#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "execution/web/planner/research_plan.hpp"
#include "execution/web/planner/research_plan_rules.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::planner {
namespace {

using Check = std::expected<void, ResearchPlanError>;
using enum ResearchPlanError;

Check fail(ResearchPlanError error) { return std::unexpected(error); }

template <class Items, class Key>
bool all_distinct(const Items& items, Key key) {
  std::set<std::string_view> seen;
  return std::ranges::all_of(items, [&](const auto& item) { return seen.insert(key(item)).second; });
}

bool all_distinct(const std::vector<std::string>& texts) {
  return all_distinct(texts, [](const std::string& text) -> std::string_view { return text; });
}

bool is_dimension_template(const ResearchProposition& proposition) {
  using enum ResearchObligationKind;
  const auto kind = proposition.obligation_kind;
  return proposition.required && !proposition.subject_id && !proposition.dimension_id &&
         (kind == eligibility || kind == attribute || kind == measure || kind == forecast ||
          kind == other);
}

bool has_white_space_at_ends(std::string_view text) {
  return foundation::trim_white_space(text).size() != text.size();
}

std::chrono::year_month_day utc_today(const foundation::Clock& clock) {
  const std::chrono::sys_time<std::chrono::milliseconds> now{
      std::chrono::milliseconds{clock.now_unix_ms()}};
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)};
}

Check check_selection_settings(const ResearchPlan& plan) {
  using enum ResearchSelectionMode;
  if (!plan.requested_candidate_count) {
    if (plan.selection_mode || plan.comparison_policy) return fail(InvalidProposition);
    return {};
  }
  if (*plan.requested_candidate_count < 1 || *plan.requested_candidate_count > 8) {
    return fail(InvalidBounds);
  }
  const auto wanted = plan.comparison_policy ? verified_comparison_v1 : qualified_selection_v1;
  if (plan.selection_mode != wanted) return fail(InvalidProposition);
  return {};
}

Check check_candidates(const ResearchPlan& plan) {
  std::set<std::string_view> seen;
  for (const ResearchCandidate& candidate : plan.candidates) {
    if (!is_identifier(candidate.candidate_id)) return fail(InvalidIdentity);
    if (auto text = validate_text(candidate.name, 240); !text) return text;
    if (auto text = validate_text(candidate.location, 240); !text) return text;
    const auto& evidence = candidate.discovery_evidence_ids;
    if (evidence.empty() || !is_canonical(evidence) ||
        !std::ranges::all_of(evidence, [](const std::string& id) { return is_identifier(id); })) {
      return fail(InvalidProposition);
    }
    if (!seen.insert(candidate.candidate_id).second) return fail(InvalidProposition);
  }
  return {};
}

Check check_proposition(const ResearchPlan& plan, const ResearchProposition& proposition,
                        std::chrono::year_month_day today) {
  if (!is_identifier(proposition.proposition_id)) return fail(InvalidIdentity);
  if (auto text = validate_text(proposition.claim, 600); !text) return text;
  for (const auto& [text, max_bytes] :
       {std::pair{&proposition.geography, 160}, std::pair{&proposition.timeframe, 160},
        std::pair{&proposition.dimension_id, 96}}) {
    if (auto checked = validate_optional_text(*text, max_bytes); !checked) return checked;
  }

  if (!proposition.subject_id) {
    if (proposition.dimension_id) return fail(InvalidProposition);
  } else {
    if (!is_identifier(*proposition.subject_id)) return fail(InvalidIdentity);
    const bool names_candidate =
        std::ranges::any_of(plan.candidates, [&](const ResearchCandidate& candidate) {
          return candidate.candidate_id == *proposition.subject_id;
        });
    if (!proposition.dimension_id || !names_candidate) return fail(InvalidProposition);
  }
  if (proposition.observed_value) return fail(InvalidProposition);

  const ResearchFreshness& freshness = proposition.freshness;
  if (!freshness.as_of_date && !freshness.maximum_age_days) return fail(InvalidProposition);
  if (freshness.as_of_date) {
    const auto date = parse_calendar_date(*freshness.as_of_date);
    if (!date || *date > today) return fail(InvalidProposition);
  }
  if (freshness.maximum_age_days &&
      (*freshness.maximum_age_days < 1 || *freshness.maximum_age_days > 3650)) {
    return fail(InvalidProposition);
  }

  const SourceRequirement& sources = proposition.source_requirement;
  if (sources.minimum_independent_domains < 1 ||
      sources.minimum_independent_domains > plan.limits.max_domains ||
      sources.minimum_evidence_records < 1 || sources.minimum_evidence_records > 20) {
    return fail(InvalidProposition);
  }
  if (!is_canonical(proposition.trusted_fact_refs) ||
      !std::ranges::all_of(proposition.trusted_fact_refs,
                           [](const std::string& ref) { return is_trusted_fact_reference(ref); })) {
    return fail(InvalidProposition);
  }
  return {};
}

Check check_comparison_policy(const ResearchPlan& plan) {
  if (plan.selection_mode != ResearchSelectionMode::verified_comparison_v1) return {};
  // A verified comparison always carries a policy: the selection settings were checked first.
  const ResearchComparisonPolicy& policy = *plan.comparison_policy;
  const auto find_template = [&](std::string_view id) -> const ResearchProposition* {
    for (const ResearchProposition& proposition : plan.propositions) {
      if (proposition.proposition_id == id && is_dimension_template(proposition)) {
        return &proposition;
      }
    }
    return nullptr;
  };
  const auto& required_ids = policy.required_observation_template_ids;
  const auto requires_id = [&](std::string_view id) {
    return std::ranges::find(required_ids, id) != required_ids.end();
  };

  if (policy.schema_version != 1 || !is_identifier(policy.ranking_template_id) ||
      !validate_text(policy.provider_id, 160) || has_white_space_at_ends(policy.provider_id)) {
    return fail(InvalidProposition);
  }
  if (policy.scale && (policy.scale->is_zero() || policy.scale->is_negative())) {
    return fail(InvalidProposition);
  }
  if (!policy.scale && !policy.unit) return fail(InvalidProposition);
  if (policy.unit && (policy.unit->empty() || has_white_space_at_ends(*policy.unit) ||
                      policy.unit->size() > 32 || foundation::has_control_character(*policy.unit))) {
    return fail(InvalidProposition);
  }
  if (required_ids.empty() || !is_canonical(required_ids) ||
      !requires_id(policy.ranking_template_id)) {
    return fail(InvalidProposition);
  }
  if (!std::ranges::all_of(required_ids, [&](const std::string& id) {
        return find_template(id) != nullptr;
      })) {
    return fail(InvalidProposition);
  }
  if (find_template(policy.ranking_template_id)->obligation_kind !=
      ResearchObligationKind::measure) {
    return fail(InvalidProposition);
  }
  const auto& sample = policy.sample_count_template_id;
  if (sample && (find_template(*sample) == nullptr || *sample == policy.ranking_template_id ||
                 !requires_id(*sample))) {
    return fail(InvalidProposition);
  }
  if (required_ids.size() != (sample ? 2u : 1u)) return fail(InvalidProposition);
  return {};
}

Check check_candidate_matrix(const ResearchPlan& plan) {
  if (plan.candidates.empty()) return {};
  std::set<std::string_view> templates;
  for (const ResearchProposition& proposition : plan.propositions) {
    if (is_dimension_template(proposition)) templates.insert(proposition.proposition_id);
  }
  if (templates.empty()) return fail(InvalidProposition);

  std::set<std::pair<std::string_view, std::string_view>> expected;
  for (const ResearchCandidate& candidate : plan.candidates) {
    for (const std::string_view id : templates) expected.emplace(candidate.candidate_id, id);
  }
  std::set<std::pair<std::string_view, std::string_view>> covered;
  std::size_t cells = 0;
  for (const ResearchProposition& proposition : plan.propositions) {
    if (!proposition.required || !proposition.subject_id || !proposition.dimension_id) continue;
    covered.emplace(*proposition.subject_id, *proposition.dimension_id);
    ++cells;
  }
  if (covered != expected || cells != covered.size()) return fail(InvalidProposition);
  return {};
}

Check check_queries(const ResearchPlan& plan, std::map<std::string_view, std::size_t>& bindings) {
  std::set<std::string_view> proposition_ids;
  for (const ResearchProposition& proposition : plan.propositions) {
    proposition_ids.insert(proposition.proposition_id);
  }
  std::set<std::string_view> query_ids;
  std::set<std::string> query_texts;
  for (const ResearchQuery& query : plan.queries) {
    if (!is_identifier(query.query_id)) return fail(InvalidIdentity);
    if (auto text = validate_text(query.query, 500); !text) return text;
    const auto& bound = query.proposition_ids;
    if (bound.empty() || !is_canonical(bound) ||
        !std::ranges::all_of(bound, [&](const std::string& id) {
          return proposition_ids.contains(id);
        })) {
      return fail(InvalidQueryPropositionBinding);
    }
    if (!query_ids.insert(query.query_id).second ||
        !query_texts.insert(normalized_query_text(query.query)).second) {
      return fail(InvalidQueryPropositionBinding);
    }
    for (const std::string& id : bound) ++bindings[id];
  }
  return {};
}

}  // namespace

std::expected<void, ResearchPlanError> ResearchPlan::validate_internal(
    bool require_query_coverage, const foundation::Clock& clock) const {
  if (schema_version != 1) return fail(UnsupportedSchema);
  if (!is_identifier(plan_id)) return fail(InvalidIdentity);
  if (propositions.empty() || propositions.size() > 32 || candidates.size() > 8 ||
      queries.empty() || queries.size() > 40 || limits.max_results_per_query < 1 ||
      limits.max_results_per_query > 10 || limits.max_page_bytes < 1 ||
      limits.max_page_bytes > 262144 || limits.max_domains < 1 || limits.max_domains > 20 ||
      limits.max_retries > 1 || limits.total_time_ms < 1 || limits.total_time_ms > 120000) {
    return fail(InvalidBounds);
  }
  if (auto checked = check_selection_settings(*this); !checked) return checked;
  if (auto checked = check_candidates(*this); !checked) return checked;
  if (std::ranges::none_of(propositions, &ResearchProposition::required)) {
    return fail(InvalidProposition);
  }
  const auto today = utc_today(clock);
  std::set<std::string_view> seen;
  for (const ResearchProposition& proposition : propositions) {
    if (auto checked = check_proposition(*this, proposition, today); !checked) return checked;
    if (!seen.insert(proposition.proposition_id).second) return fail(InvalidProposition);
  }
  if (auto checked = check_comparison_policy(*this); !checked) return checked;
  if (auto checked = check_candidate_matrix(*this); !checked) return checked;
  std::map<std::string_view, std::size_t> bindings;
  if (auto checked = check_queries(*this, bindings); !checked) return checked;

  if (require_query_coverage) {
    const bool all_bound = std::ranges::all_of(propositions, [&](const auto& proposition) {
      return bindings.contains(proposition.proposition_id);
    });
    if (!all_bound || !query_coverage_deficits().empty()) {
      return fail(InvalidQueryPropositionBinding);
    }
  }
  return {};
}

std::expected<void, ResearchPlanError> ResearchPlan::normalize_collections() {
  const auto id_of = [](const auto member) {
    return [member](const auto& item) -> std::string_view { return item.*member; };
  };
  if (!all_distinct(candidates, id_of(&ResearchCandidate::candidate_id)) ||
      !all_distinct(propositions, id_of(&ResearchProposition::proposition_id)) ||
      !all_distinct(queries, id_of(&ResearchQuery::query_id)) ||
      !std::ranges::all_of(propositions,
                           [](const auto& p) { return all_distinct(p.trusted_fact_refs); }) ||
      !std::ranges::all_of(queries, [](const auto& q) { return all_distinct(q.proposition_ids); })) {
    return fail(InvalidBounds);
  }
  for (ResearchCandidate& candidate : candidates) {
    std::ranges::sort(candidate.discovery_evidence_ids);
  }
  for (ResearchProposition& proposition : propositions) {
    std::ranges::sort(proposition.trusted_fact_refs);
  }
  for (ResearchQuery& query : queries) std::ranges::sort(query.proposition_ids);
  std::ranges::sort(propositions, {}, &ResearchProposition::proposition_id);
  std::ranges::sort(candidates, {}, &ResearchCandidate::candidate_id);
  return {};
}

std::vector<QueryCoverageDeficit> ResearchPlan::query_coverage_deficits() const {
  std::map<std::string_view, std::size_t> bindings;
  for (const ResearchQuery& query : queries) {
    for (const std::string& id : query.proposition_ids) ++bindings[id];
  }
  std::vector<QueryCoverageDeficit> deficits;
  for (std::size_t position = 0; position < propositions.size(); ++position) {
    const ResearchProposition& proposition = propositions[position];
    const std::size_t wanted = proposition.source_requirement.minimum_independent_domains;
    const auto found = bindings.find(proposition.proposition_id);
    const std::size_t bound = found == bindings.end() ? 0 : found->second;
    if (bound < wanted) deficits.push_back({position, wanted - bound});
  }
  return deficits;
}

std::expected<ResearchPlan, ResearchPlanError> ResearchPlan::normalized(
    ResearchPlan plan, const foundation::Clock& clock) {
  if (auto normal = plan.normalize_collections(); !normal) return std::unexpected(normal.error());
  if (auto valid = plan.validate_internal(true, clock); !valid) {
    return std::unexpected(valid.error());
  }
  return plan;
}

std::expected<ResearchPlan, ResearchPlanError> ResearchPlan::normalized_for_query_coverage_repair(
    ResearchPlan plan, const foundation::Clock& clock) {
  if (auto normal = plan.normalize_collections(); !normal) return std::unexpected(normal.error());
  if (auto valid = plan.validate_internal(false, clock); !valid) {
    return std::unexpected(valid.error());
  }
  return plan;
}

}  // namespace vask::execution::web::planner
