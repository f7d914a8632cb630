#include "turns/research/resolved_research_observations.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::ResearchProposition;

TEST(ResolveResearchObservations, ResolvesEachBindingOnceOrNamesWhatIsMissing) {
  const foundation::Json projection = research_fixture::ComparisonRun{}.projection();
  const auto policy = *projected_research_semantic_policy(projection);
  const auto mapping = *research_adjudication_output_from_mapping(
      structurally_bind_research_evidence(projection)->canonical_mapping);
  const ResearchObservationBinding first = mapping.observation_bindings.at(0);  // c1-rating

  std::vector<ResearchProposition> propositions(1);
  propositions[0].proposition_id = first.proposition_id;
  propositions[0].subject_id = "c1";
  propositions[0].dimension_id = "rating";

  const auto resolved = resolve_research_observations(propositions, policy.evidence, {&first, 1});
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  const auto& observation = resolved->at(first.proposition_id);
  EXPECT_EQ(observation.candidate_id, "c1");
  EXPECT_EQ(observation.dimension_template_id, "rating");
  EXPECT_EQ(observation.scalar_atom.atom_id, first.scalar_atom_id);
  EXPECT_EQ(foundation::write_json_value(observation).begin().key(), "schemaVersion");

  const struct Case {
    std::string_view message;
    std::vector<ResearchObservationBinding> bindings;
    std::function<void(std::vector<ResearchProposition>&)> alter;
  } cases[] = {
      {"a resolved observation references an unknown proposition",
       {{"c9-rating", first.evidence_id, first.scalar_atom_id}}, [](auto&) {}},
      {"a resolved observation has no candidate subject", {first},
       [](auto& p) { p[0].subject_id.reset(); }},
      {"a resolved observation has no dimension template", {first},
       [](auto& p) { p[0].dimension_id.reset(); }},
      {"a resolved observation references an unavailable scalar atom",
       {{first.proposition_id, first.evidence_id, "atom_missing"}}, [](auto&) {}},
      {"a resolved observation references an unavailable scalar atom",
       {{first.proposition_id, "evidence_missing", first.scalar_atom_id}}, [](auto&) {}},
      {"a proposition resolves to more than one scalar observation", {first, first}, [](auto&) {}},
  };
  for (const Case& c : cases) {
    auto altered = propositions;
    c.alter(altered);
    const auto refused = resolve_research_observations(altered, policy.evidence, c.bindings);
    ASSERT_FALSE(refused.has_value()) << c.message;
    EXPECT_EQ(refused.error(), c.message);
  }
}

}  // namespace
}  // namespace vask::turns::runtime
