// Which trusted facts a selection call shows the content model, and in which order: facts grouped
// by the turn that established them (first appearance first), ranked within a group by kind and
// source, each followed by the later-turn facts its research propositions rest on. Each fact is
// shown once, at its first placement. Facts early in the order survive a tight context budget.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::turns::selection {

struct SelectionFactProjection {
  std::vector<foundation::Json> facts;  // {factId, subjectId, fieldId, value}, in placement order
  std::vector<std::string> fact_ids;    // the factId of each, in order
};

SelectionFactProjection project_trusted_facts_for_selection(
    std::span<const routing::facts::TrustedFact> facts);

}  // namespace vask::turns::selection
