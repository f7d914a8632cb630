#include "turns/research/qualified_selection_disposition.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

// The qualified run with `requested` asked for and only the first `supported` shops supported:
// the others' eligibility needs a second domain.
struct CountedRun {
  Json projection;
  Json mapping;

  CountedRun(int requested, int supported) {
    projection = research_fixture::QualifiedRun{}.projection();
    projection["requestedCandidateCount"] = requested;
    const char* eligibility[] = {"c1-open", "c2-open", "c3-open"};
    for (int i = supported; i < 3; ++i) {
      for (Json& entry : projection["coverage"]) {
        if (entry["propositionId"] == eligibility[i]) entry["minimumIndependentDomains"] = 2;
      }
    }
    mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
  }
};

TEST(QualifiedSelectionDisposition, WritesTheOutcomeOfEachCount) {
  const struct Case {
    int requested, supported;
    std::uint64_t option_count;
    bool satisfied;
    std::string_view completion;
    Json failure;
    std::string_view disposition;
  } cases[] = {
      {2, 3, 2, true, "complete", nullptr, "SUPPORTED_ANSWER"},
      {3, 3, 3, true, "complete", nullptr, "SUPPORTED_ANSWER"},
      {5, 3, 3, false, "evidence_insufficient", "REQUESTED_COUNT_UNSATISFIED", "EVIDENCE_UNAVAILABLE"},
      {3, 1, 1, false, "evidence_insufficient", "REQUESTED_COUNT_UNSATISFIED", "EVIDENCE_UNAVAILABLE"},
      {3, 0, 0, false, "evidence_insufficient", "NO_SUPPORTED_OPTIONS", "EVIDENCE_UNAVAILABLE"},
  };
  for (const Case& c : cases) {
    CountedRun run(c.requested, c.supported);
    const auto applied = apply_qualified_selection_disposition_to_projection(run.projection, run.mapping);
    ASSERT_TRUE(applied.has_value()) << applied.error();
    const Json& p = run.projection;
    const std::string label = std::to_string(c.requested) + "/" + std::to_string(c.supported);
    EXPECT_EQ(p["supportedOptionCount"], c.option_count) << label;
    EXPECT_EQ(p["requestedCountSatisfied"], c.satisfied) << label;
    EXPECT_EQ(p["completionStatus"], c.completion) << label;
    EXPECT_EQ(p["failureCode"], c.failure) << label;
    EXPECT_EQ(p["researchDisposition"], c.disposition) << label;
  }
}

TEST(QualifiedSelectionDisposition, ReplacesExistingMembersInPlace) {
  CountedRun run(3, 3);
  const auto position = [](const Json& p, std::string_view key) {
    return std::distance(p.begin(), p.find(key));
  };
  const auto before = position(run.projection, "completionStatus");
  ASSERT_EQ(run.projection["completionStatus"], "evidence_insufficient");
  ASSERT_TRUE(apply_qualified_selection_disposition_to_projection(run.projection, run.mapping));
  EXPECT_EQ(position(run.projection, "completionStatus"), before);
  EXPECT_EQ(run.projection.back(), "SUPPORTED_ANSWER");  // a new member goes last
}

TEST(QualifiedSelectionDisposition, OtherProjectionsAndRefusalsChangeNothing) {
  const struct Case {
    std::string name;
    std::function<void(Json&)> alter;
    std::optional<std::string_view> error;
  } cases[] = {
      {"no selection mode", [](Json& p) { p.erase("selectionMode"); }, std::nullopt},
      {"verified comparison", [](Json& p) { p["selectionMode"] = "verified_comparison_v1"; },
       std::nullopt},
      {"requested 0", [](Json& p) { p["requestedCandidateCount"] = 0; },
       "the qualified selection projection has no requested count"},
      {"requested 70000", [](Json& p) { p["requestedCandidateCount"] = 70000; },
       "the qualified selection projection has no requested count"},
  };
  for (const Case& c : cases) {
    CountedRun run(3, 3);
    c.alter(run.projection);
    const Json before = run.projection;
    const auto applied = apply_qualified_selection_disposition_to_projection(run.projection, run.mapping);
    if (c.error) {
      ASSERT_FALSE(applied.has_value()) << c.name;
      EXPECT_EQ(applied.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(applied.has_value()) << c.name;
    }
    EXPECT_EQ(run.projection, before) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
