#include "turns/selection/selection_fact_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::selection {
namespace {

using routing::facts::TrustedFact;
using routing::facts::TrustedFactSourceKind;
using routing::facts::TrustedFactValue;

// The projection reads only ids, origin turn, source kind and value kind, so the facts here are
// built directly rather than through the verifying constructors.
TrustedFact fact(std::string id, std::string turn, TrustedFactSourceKind source,
                 TrustedFactValue value = {TrustedFactValue::String{"v"}}) {
  TrustedFact f;
  f.fact_id = std::move(id);
  f.subject_id = "s";
  f.field_id = "f";
  f.value = std::move(value);
  f.provenance.origin_turn_id = std::move(turn);
  f.provenance.source_kind = source;
  return f;
}

TrustedFactValue proposition(std::vector<std::string> refs) {
  TrustedFactValue::ResearchProposition value;
  value.proposition.trusted_fact_refs = std::move(refs);
  return {value};
}

TrustedFactValue presented() { return {TrustedFactValue::PresentedSelection{}}; }
TrustedFactValue result_evidence() { return {TrustedFactValue::PublicResultEvidence{}}; }

using enum TrustedFactSourceKind;

struct ProjectionCase {
  const char* name;
  std::vector<TrustedFact> facts;
  std::vector<std::string> order;
};

TEST(SelectionFactProjection, OrderByTurnThenRankThenReferences) {
  const std::vector<ProjectionCase> cases = {
      {"nothing", {}, {}},
      {"rank within a turn",
       {fact("prompt", "t1", user_prompt), fact("presented", "t1", public_evidence, presented()),
        fact("result", "t1", public_evidence, result_evidence())},
       {"presented", "result", "prompt"}},
      {"model output proposition first among propositions",
       {fact("p_public", "t1", public_evidence, proposition({})),
        fact("p_model", "t1", model_output, proposition({}))},
       {"p_model", "p_public"}},
      {"equal ranks keep input order, ahead of public evidence",
       {fact("public", "t1", public_evidence), fact("native", "t1", native_receipt),
        fact("document", "t1", document_evidence)},
       {"native", "document", "public"}},
      {"a repeated id is placed once",
       {fact("same", "t1", user_prompt), fact("same", "t2", user_prompt)},
       {"same"}},
      {"references pull later turns' facts forward, breadth first",
       {fact("p1", "t1", public_evidence, proposition({"p3", "t2_fact", "missing"})),
        fact("t2_fact", "t2", user_prompt),
        fact("p3", "t3", public_evidence, proposition({"t4_fact"})),
        fact("t4_fact", "t4", user_prompt)},
       {"p1", "p3", "t2_fact", "t4_fact"}},  // breadth first
      {"a reference to an earlier turn changes nothing",
       {fact("t1_fact", "t1", user_prompt),
        fact("p2", "t2", public_evidence, proposition({"t1_fact"}))},
       {"t1_fact", "p2"}},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SelectionFactProjection projection = project_trusted_facts_for_selection(c.facts);
    EXPECT_EQ(projection.fact_ids, c.order);
    ASSERT_EQ(projection.facts.size(), c.order.size());
  }
}

TEST(SelectionFactProjection, FactsAreShownWithoutProvenance) {
  const std::vector<TrustedFact> facts = {fact("f1", "t1", user_prompt)};
  const SelectionFactProjection projection = project_trusted_facts_for_selection(facts);
  ASSERT_EQ(projection.facts.size(), 1u);
  EXPECT_EQ(projection.facts[0],
            foundation::Json::object({{"factId", "f1"},
                                      {"subjectId", "s"},
                                      {"fieldId", "f"},
                                      {"value", {{"type", "string"}, {"value", "v"}}}}));
}

}  // namespace
}  // namespace vask::turns::selection
