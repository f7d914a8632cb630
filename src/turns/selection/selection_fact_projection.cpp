#include "turns/selection/selection_fact_projection.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "routing/facts/fact_projection.hpp"

namespace vask::turns::selection {
namespace {

using routing::facts::TrustedFact;
using routing::facts::TrustedFactSourceKind;
using routing::facts::TrustedFactValue;

bool holds_kind(const TrustedFact& fact, std::string_view kind) {
  return fact.value.type_name() == kind;
}

int projection_rank(const TrustedFact& fact) {
  if (holds_kind(fact, "presented_selection")) return 0;
  if (holds_kind(fact, "research_observation") || holds_kind(fact, "public_result_evidence")) {
    return 1;
  }
  switch (fact.provenance.source_kind) {
    case TrustedFactSourceKind::model_output:
      return 2;
    default:
      break;
  }
  if (holds_kind(fact, "research_proposition")) return 3;
  switch (fact.provenance.source_kind) {
    case TrustedFactSourceKind::user_prompt:
      return 4;
    case TrustedFactSourceKind::native_receipt:
    case TrustedFactSourceKind::document_evidence:
      return 5;
    default:
      return 6;
  }
}

const std::vector<std::string>* proposition_refs(const TrustedFact& fact) {
  const auto* proposition =
      std::get_if<TrustedFactValue::ResearchProposition>(&fact.value.alternative);
  return proposition ? &proposition->proposition.trusted_fact_refs : nullptr;
}

struct RankedFact {
  std::size_t group;
  int rank;
  const TrustedFact* fact;
};

}  // namespace

SelectionFactProjection project_trusted_facts_for_selection(std::span<const TrustedFact> facts) {
  std::map<std::string, std::size_t, std::less<>> groups;
  std::vector<RankedFact> sorted;
  for (const TrustedFact& fact : facts) {
    const auto [group, added] = groups.emplace(fact.provenance.origin_turn_id, groups.size());
    sorted.push_back({group->second, projection_rank(fact), &fact});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const RankedFact& a, const RankedFact& b) {
    return std::pair(a.group, a.rank) < std::pair(b.group, b.rank);
  });
  // Where several facts share an id, the last in sorted order is the one a reference finds.
  std::map<std::string_view, const RankedFact*, std::less<>> by_id;
  for (const RankedFact& entry : sorted) by_id[entry.fact->fact_id] = &entry;

  std::set<std::string_view, std::less<>> emitted;
  std::vector<const TrustedFact*> placed;
  for (std::size_t group = 0; group < groups.size(); ++group) {
    std::vector<std::pair<std::size_t, const TrustedFact*>> pending;
    for (const RankedFact& entry : sorted) {
      if (entry.group != group || !emitted.insert(entry.fact->fact_id).second) continue;
      placed.push_back(entry.fact);
      if (proposition_refs(*entry.fact)) pending.emplace_back(group, entry.fact);
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const auto [from_group, proposition] = pending[i];
      for (const std::string& ref : *proposition_refs(*proposition)) {
        const auto found = by_id.find(ref);
        if (found == by_id.end() || found->second->group <= from_group) continue;
        const TrustedFact* referenced = found->second->fact;
        if (!emitted.insert(referenced->fact_id).second) continue;
        placed.push_back(referenced);
        if (proposition_refs(*referenced)) pending.emplace_back(found->second->group, referenced);
      }
    }
  }

  SelectionFactProjection projection;
  for (const TrustedFact* fact : placed) {
    projection.facts.push_back(routing::facts::project_facts_for_model({fact, 1})[0]);
    projection.fact_ids.push_back(fact->fact_id);
  }
  return projection;
}

}  // namespace vask::turns::selection
