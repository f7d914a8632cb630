#include "turns/tool_proposals/research_query_binding_diagnostic.hpp"

#include <map>
#include <set>
#include <string>

#include "execution/web/planner/research_plan_rules.hpp"

namespace vask::turns::tool_proposals {

std::string_view research_query_binding_diagnostic(
    const execution::web::planner::ResearchPlan& plan) {
  std::map<std::string_view, std::size_t> query_counts;
  for (const auto& proposition : plan.propositions) query_counts[proposition.proposition_id];
  std::map<std::string, std::string_view> seen_texts;  // normalised text -> latest query id
  std::set<std::string_view> bound;
  for (const auto& query : plan.queries) {
    std::set<std::string_view> named;
    for (const std::string& id : query.proposition_ids) {
      if (!named.insert(id).second) return "empty_or_duplicate_query_binding";
    }
    if (named.empty()) return "empty_or_duplicate_query_binding";
    for (const std::string& id : query.proposition_ids) {
      if (!query_counts.contains(id)) return "query_references_unknown_proposition";
    }
    std::string text = execution::web::planner::normalized_query_text(query.query);
    if (const auto earlier = seen_texts.find(text); earlier != seen_texts.end()) {
      const bool both_candidates = earlier->second.starts_with("candidate_query_") &&
                                   std::string_view(query.query_id).starts_with("candidate_query_");
      return both_candidates ? "duplicate_normalized_candidate_query_text"
                             : "candidate_query_duplicates_baseline_query_text";
    }
    seen_texts[std::move(text)] = query.query_id;
    for (const std::string& id : query.proposition_ids) {
      ++query_counts[id];
      bound.insert(id);
    }
  }
  if (bound.size() != query_counts.size()) return "required_proposition_has_no_query";
  for (const auto& proposition : plan.propositions) {
    if (query_counts[proposition.proposition_id] <
        proposition.source_requirement.minimum_independent_domains) {
      return "proposition_query_count_below_domain_requirement";
    }
  }
  return "unclassified_query_binding_failure";
}

}  // namespace vask::turns::tool_proposals
